// A long 3DS load answers the engine's stop check as the OBJ reader does:
// while it walks the chunks, while it makes the meshes and while it looks
// up the maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/load_stop.h"
#include "scene/quarters_image.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

TEST(Reader3dsStop, AsksAsItReadsAndEndsAtTheFirstStop) {
    // Some 3 MB: a material for each of 40,000 faces, in a list of its own,
    // the materials naming 16 maps.
    const std::vector<uint8_t> file = scenetest::OneMaterialPerFace3ds(40000, 16);
    TestBundle bundle;
    bundle.WriteBytes("leaves.3ds", file.data(), file.size());
    const std::string map = scenetest::QuartersPng();
    for (int k = 0; k < 16; ++k) bundle.Write("map" + std::to_string(k) + ".png", map);
    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    loadstop::ExpectLoadAsksAndStops(*h.engine, "leaves", file.size(), 1);
}

// A long OBJ load on the render thread answers the engine's stop check, as
// the script's parse does: it asks now and then, and ends at the first ask
// that says stop, leaving the object empty and saying nothing.
#include <gtest/gtest.h>

#include <string>

#include "scene/load_stop.h"
#include "support/headless.h"

namespace {

// A scan-like model (some 4 MB an object): objects of side x side positions with a
// texture coordinate each, their squares as quads of a/t corners.
std::string ScanObj(int objects, int side) {
    std::string text;
    text.reserve(size_t(objects) * side * side * 100);
    char line[128];
    for (int o = 0; o < objects; ++o) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x * 0.01 + o, y * 0.01, (x ^ y) % 7 * 0.001);
                text += line;
            }
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", x / double(side), y / double(side));
                text += line;
            }
        const int base = o * side * side + 1;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const int a = base + y * side + x, b = a + 1, c = a + side, d = c + 1;
                std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, c, c);
                text += line;
            }
    }
    return text;
}

constexpr int kObjects = 6, kSide = 200;

}  // namespace

TEST(ObjLoadStop, AsksAsItReadsAndEndsAtTheFirstStop) {
    const std::string text = ScanObj(kObjects, kSide);
    TestBundle bundle{{"scan.obj", text}};
    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    loadstop::ExpectLoadAsksAndStops(*h.engine, "scan", text.size(), kObjects);
}

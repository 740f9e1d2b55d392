// The shadow-map record: its active flag against the driver's extension
// string (hidden per run with Mesa's extension override, which is read once
// per process, so each case runs this program again), its setters, and the
// cleanup that frees it with its texture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "effects/shadow_map.h"
#include "engine/engine.h"
#include "support/headless.h"

namespace {

std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Run alone by ActiveFollowsTheExtensionString with the extensions hidden and
// the expected answer in MORVANE_EXPECT_ACTIVE; in the suite, llvmpipe lists both.
TEST(ShadowMapExtensions, ActiveAsTheDriverLists) {
    const char* want = std::getenv("MORVANE_EXPECT_ACTIVE");
    TestBundle b;
    HeadlessEngine h(b, 16, 16);
    ASSERT_EQ(h.engine->NewShadowMap(), 1);
    cShadowMap* map = h.engine->shadowMap.Get(0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->active, 0);
    EXPECT_EQ(map->SetActive(1), 1);
    EXPECT_EQ(map->active, want ? std::atoi(want) : 1);
    map->SetActive(0);
    EXPECT_EQ(map->active, 0);
}

TEST(ShadowMapExtensions, ActiveFollowsTheExtensionString) {
    struct Case {
        const char* hidden;
        int active;
    };
    const Case cases[] = {
        {"", 1},
        {"-GL_ARB_shadow", 0},
        {"-GL_ARB_depth_texture", 0},
        {"-GL_ARB_depth_texture -GL_ARB_shadow", 0},
    };
    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        ProcessResult r = RunProgram({self, "--gtest_filter=ShadowMapExtensions.ActiveAsTheDriverLists"},
                                     kHangGuardSeconds,
                                     {std::string("MESA_EXTENSION_OVERRIDE=") + c.hidden,
                                      "MORVANE_EXPECT_ACTIVE=" + std::to_string(c.active)});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("1 test"), std::string::npos) << r.out;
    }
}

TEST(ShadowMap, ConstructionAndSetters) {
    TestBundle b;
    HeadlessEngine h(b, 16, 16);
    ASSERT_EQ(h.engine->NewShadowMap(), 1);
    EXPECT_EQ(h.engine->NewShadowMap(), 0);  // one slot
    cShadowMap& map = *h.engine->shadowMap.Get(0);
    EXPECT_EQ(map.engine, h.engine);
    EXPECT_EQ(map.size, 256);
    EXPECT_EQ(map.texture, 0);
    for (float c : map.color) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(map.SetColor(0.25f, 0.5f, 0.75f, 0.125f), 1);
    EXPECT_EQ(map.color[0], 0.25f);
    EXPECT_EQ(map.color[1], 0.5f);
    EXPECT_EQ(map.color[2], 0.75f);
    EXPECT_EQ(map.color[3], 0.125f);
    EXPECT_EQ(map.SetSize(512), 1);
    EXPECT_EQ(map.size, 512);
    map.Update();
    map.Draw();
}

TEST(ShadowMap, CleanupFreesItAndItsTexture) {
    TestBundle b;
    HeadlessEngine h(b, 16, 16);
    const uint8_t pixels[4 * 4 * 4] = {};
    const int slot = h.engine->CreateMemoryTexture(pixels, 4, 4, 0, 4);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(h.engine->NewShadowMap(), 1);
    h.engine->shadowMap.Get(0)->texture = slot;
    h.engine->Cleanup();
    EXPECT_EQ(h.engine->shadowMap.Get(0), nullptr);
    EXPECT_EQ(h.engine->textures[slot].used, 0);
    // The slot is free again for the next shadow map.
    EXPECT_EQ(h.engine->NewShadowMap(), 1);
    EXPECT_EQ(h.engine->DeleteShadowMap(), 1);
    EXPECT_EQ(h.engine->shadowMap.Get(0), nullptr);
}

}  // namespace

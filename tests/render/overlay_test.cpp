// The debugging overlays with the project's font: object and mesh boxes (also
// of an inactive object), vertex numbers and face numbers counted in the
// polygons drawn and seen on screen.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "render/mesh_builder.h"
#include "render/render_fixture.h"
#include "support/headless.h"

namespace rendertest {
namespace {

class OverlayTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        const std::string resources = bundle + "/Contents/Resources/";
        ProcessResult r = RunProgram({std::string(MORVANE_BUILD_DIR) + "/tools/fontgen/fontgen", resources});
        ASSERT_EQ(r.status, 0) << r.err;
        engine->LoadFont("font.jpg", "font.fnt");
        ASSERT_EQ(engine->fontLoaded, 1);
    }
    // A pixel within one of (x, y) that satisfies want.
    template <class Want>
    bool Near(float x, float y, Want want) const {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int px = int(x) + dx, py = int(y) + dy;
                if (px >= 0 && py >= 0 && px < kSize && py < kSize && want(Pixel(px, py))) return true;
            }
        return false;
    }
};

// Two cube meshes side by side: mesh boxes x -1.5..-0.5 and 0.5..1.5, the
// object box around both.
void BuildTwoCubes(cObject& o) {
    cObject parts[2] = {cObject(o.engine), cObject(o.engine)};
    o.meshCount = 2;
    o.meshes = new cMesh[2];
    for (int i = 0; i < 2; i++) {
        BuildCube(parts[i], 0.5f);
        std::swap(o.meshes[i], parts[i].meshes[0]);
        cMesh& m = o.meshes[i];
        for (int v = 0; v < m.vertexCount; v++) m.positions[v].x += i ? 1.0f : -1.0f;
    }
    Finish(o);
}

TEST_F(OverlayTest, BoxesShowForActiveAndInactiveObjects) {
    for (int active : {1, 0}) {
        SCOPED_TRACE(active);
        const int s = AddObject([](cObject& o) {
            BuildTwoCubes(o);
            o.SetPosition(0, 0, 6);
            o.SetDiffuse(0, 0, 0.6f);
        });
        Object(s)->active = uint8_t(active);
        engine->SetGeometryMode(1);
        Frame();
        auto yellow = [](Rgb p) { return p.r > 0.9f && p.g > 0.9f && p.b < 0.7f; };
        auto green = [](Rgb p) { return p.g > 0.4f && p.r < 0.1f; };
        float x, y;
        // The object box's bottom front edge between the meshes, the mesh boxes' own.
        ASSERT_TRUE(Project({0, -0.5f, -5.5f}, &x, &y));
        EXPECT_TRUE(Near(x, y, yellow)) << x << "," << y;
        for (float mx : {-1.0f, 1.0f}) {
            ASSERT_TRUE(Project({mx, 0.0f, -5.5f}, &x, &y));  // front face centre, inside: no line
            EXPECT_FALSE(Near(x, y, green));
            ASSERT_TRUE(Project({mx > 0 ? mx - 0.5f : mx + 0.5f, -0.2f, -5.5f}, &x, &y));  // inner front edge
            EXPECT_TRUE(Near(x, y, green)) << mx;
        }
        // The grey mesh number "0" above and right of the first corner of mesh 0's box.
        ASSERT_TRUE(Project({-1.5f, 0.5f, -5.5f}, &x, &y));
        bool label = false;
        for (int py = int(y) + 1; py < kSize; py++)
            for (int px = int(x) + 1; px < std::min(kSize, int(x) + 24); px++) {
                const Rgb p = Pixel(px, py);
                label = label || (p.r > 0.3f && p.r < 0.7f && std::abs(p.r - p.g) < 0.08f &&
                                  std::abs(p.r - p.b) < 0.08f);
            }
        EXPECT_TRUE(label);
        engine->DeleteObject(s);
    }
}

// Labels add two polygons per glyph: "0-0", "0-1", "0-2" are 18; "0,0,0" is
// 10; a triangle turned away is culled and numbers no face, but its vertices
// are still numbered; a never-drawn object numbers nothing.
TEST_F(OverlayTest, NumbersCountTheirGlyphs) {
    struct Case {
        int mode;
        bool turned, active;
        int added;
    };
    const Case cases[] = {{2, false, true, 18}, {3, false, true, 10}, {3, true, true, 0},
                          {2, true, true, 18},  {2, false, false, 0}, {3, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << (c.turned ? " turned" : "") << (c.active ? "" : " inactive"));
        const int s = AddObject([&](cObject& o) {
            o.meshCount = 1;
            o.meshes = new cMesh[1];
            const Vec3 n = {0, 0, c.turned ? -1.0f : 1.0f};
            std::vector<Vertex> v = {
                {{-1, -1, 0}, n, {0, 0}}, {{1, -1, 0}, n, {1, 0}}, {{0, 1, 0}, n, {0, 1}}};
            const Vec3 inside = {0, 0, -n.z};
            FillMesh(o.meshes[0], v, {0, 1, 2}, &inside);
            Finish(o);
            o.SetPosition(0, 0, 5);
            o.SetDiffuse(1, 0, 0);
        });
        Object(s)->active = c.active;
        engine->SetGeometryMode(0);
        Frame();
        const int plain = drawn;
        engine->SetGeometryMode(c.mode);
        Object(s)->dirty = 1;
        Frame();
        EXPECT_EQ(drawn - plain, c.added);
        if (c.added) {
            // Text in the label colour near the first vertex.
            float x, y;
            ASSERT_TRUE(Project({-1, -1, -5}, &x, &y));
            bool seen = false;
            for (int py = int(y); py < std::min(kSize, int(y) + 12); py++)
                for (int px = int(x); px < std::min(kSize, int(x) + 20); px++) {
                    const Rgb p = Pixel(px, py);
                    seen = seen || (c.mode == 2 ? p.g > 0.2f && p.b < 0.05f : p.g > 0.2f && p.r > 0.2f);
                }
            EXPECT_TRUE(seen);
        }
        engine->DeleteObject(s);
    }
}

}  // namespace
}  // namespace rendertest

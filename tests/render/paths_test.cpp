// Drawing paths: base textures, the lightmap unit in both modes, sphere and
// cube environment maps, DOT3 bump shading, blend modes and the transparent
// pass, and the fallbacks that keep a group drawn when a stage cannot run.
#include <epoxy/gl.h>
#include <FreeImage.h>

#include <cmath>

#include "render/mesh_builder.h"
#include "render/render_fixture.h"

namespace rendertest {
namespace {

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
    return px;
}

void ExpectRgb(const Rgb& got, float r, float g, float b, float tol, const char* what) {
    EXPECT_NEAR(got.r, r, tol) << what;
    EXPECT_NEAR(got.g, g, tol) << what;
    EXPECT_NEAR(got.b, b, tol) << what;
}

class PathsTest : public RenderTest {
protected:
    const int c = kSize / 2;  // the view's centre pixel

    // A quad of half size h facing the camera at distance d, unlit, white.
    int AddQuad(float h, float d) {
        const int s = AddObject([&](cObject& o) { BuildQuad(o, h); });
        Object(s)->SetPosition(0, 0, d);
        return s;
    }

    // The state the scene pass gives object draws: the camera on the modelview
    // stack, the three client arrays, 2D texturing on, blending off.
    void EnterScenePassState() {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(engine->cameraMatrix);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }

    // Draws one stage of o's first group straight onto a cleared frame, in the
    // state the scene pass leaves, and reads what it shows.
    template <class Stage>
    void DrawStageAlone(cObject* o, std::vector<uint8_t>* shown, Stage stage) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EnterScenePassState();
        glDisable(GL_LIGHTING);
        glColor4f(1, 1, 1, 1);
        glDisable(GL_CULL_FACE);  // the frame ends with the winding of its last draw
        o->PushTransform();
        const cMesh& mesh = o->meshes[0];
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords);
        glNormalPointer(GL_FLOAT, 0, mesh.normals);
        stage();
        o->PopTransform();
        shown->assign(size_t(kSize) * kSize * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, shown->data());
    }
};

TEST_F(PathsTest, TexturedCubeShowsItsTexels) {
    // 2 x 2 texels: red, green (bottom row), blue, yellow (top row).
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    const int tex = AddTexture(2, 2, px);
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    Object(cube)->SetPosition(0, 0, 4);
    ASSERT_EQ(Object(cube)->SetTexture(tex), 1);
    Frame();
    const int q = kSize / 10;  // a little way into each quarter of the front face
    ExpectRgb(Pixel(c - q, c - q), 1, 0, 0, 0.01f, "bottom left");
    ExpectRgb(Pixel(c + q, c - q), 0, 1, 0, 0.01f, "bottom right");
    ExpectRgb(Pixel(c - q, c + q), 0, 0, 1, 0.01f, "top left");
    ExpectRgb(Pixel(c + q, c + q), 1, 1, 0, 0.01f, "top right");
    EXPECT_EQ(drawn, 2);  // the front face alone faces the eye
}

TEST_F(PathsTest, LightmapAddsInMode0AndModulatesInMode1) {
    const int base = AddTexture(2, 2, Solid(2, 2, 128, 64, 200));
    const int light = AddTexture(2, 2, Solid(2, 2, 64, 128, 32));
    const int quad = AddQuad(1, 3);
    cObject* o = Object(quad);
    o->SetTexture(base);
    o->SetTextureSlot(light, 2);
    const float b[3] = {128 / 255.f, 64 / 255.f, 200 / 255.f}, l[3] = {64 / 255.f, 128 / 255.f, 32 / 255.f};
    Frame();
    ExpectRgb(Pixel(c, c), b[0] + l[0], b[1] + l[1], std::min(1.f, b[2] + l[2]), 0.01f, "lmmode 0 adds");
    o->SetLightmapMode(1);
    Frame();
    ExpectRgb(Pixel(c, c), b[0] * l[0], b[1] * l[1], b[2] * l[2], 0.01f, "lmmode 1 modulates");
    // Without a base texture the lightmap modulates the group's colour.
    o->SetLightmapMode(0);
    o->meshes[0].groups[0].baseTexture = 0;
    o->SetDiffuse(0.5f, 1, 1);
    Frame();
    ExpectRgb(Pixel(c, c), 0.5f * l[0], l[1], l[2], 0.01f, "lightmap alone");
    // Lightmaps switched off: the base path alone.
    engine->lightmaps = 0;
    Frame();
    ExpectRgb(Pixel(c, c), 0.5f, 1, 1, 0.01f, "no lightmaps");
}

TEST_F(PathsTest, SphereMapFollowsTheViewOfTheSurface) {
    // A sphere map with a horizontal gradient: what a surface shows depends on
    // how it is turned to the eye.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t* p = &px[(y * 16 + x) * 4];
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = 0, p[3] = 255;
        }
    const int env = AddTexture(16, 16, px, true);
    const int quad = AddQuad(1, 3);
    cObject* o = Object(quad);
    o->SetTextureSlot(env, 1);
    Frame();
    const Rgb straight = Pixel(c, c);
    EXPECT_NEAR(straight.r, 0.5f, 0.08f);  // a face turned to the eye reads the map's centre
    EXPECT_NEAR(straight.g, 0.5f, 0.08f);
    o->SetRotation(0, 30, 0);
    Frame();
    const Rgb turned = Pixel(c, c);
    EXPECT_GT(std::fabs(turned.r - straight.r), 0.1f);
    EXPECT_NEAR(turned.g, straight.g, 0.08f);  // a turn about y moves along s only
    engine->envMaps = 0;
    Frame();
    ExpectRgb(Pixel(c, c), 1, 1, 1, 0.01f, "environment maps off");
}

TEST_F(PathsTest, CubeMapReflectsWorldDirectionsAsTheCameraTurns) {
    const Rgb faces[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    engine->envCubeMap = AddCubeMap(faces);
    const int sphereMap = AddTexture(2, 2, Solid(2, 2, 255, 255, 255));
    // An eye-space quad: it stays in front of the eye however the camera turns.
    const int quad = AddQuad(1, 3);
    cObject* o = Object(quad);
    o->SetFixed(2);
    o->SetTextureSlot(sphereMap, 1);
    Frame();
    // Straight on, the reflection runs back along +z: the +z face.
    ExpectRgb(Pixel(c, c), 1, 0, 1, 0.01f, "+z");
    engine->SetCameraRotation(0, 90, 0);
    Frame();
    // The camera turned by 90 degrees about y: the same eye direction is world -x.
    ExpectRgb(Pixel(c, c), 0, 1, 0, 0.01f, "-x");
    engine->SetCameraRotation(0, -90, 0);
    Frame();
    ExpectRgb(Pixel(c, c), 1, 0, 0, 0.01f, "+x");
}

TEST_F(PathsTest, Dot3ShadingChangesWhenLight0Moves) {
    if (engine->diffuseProgram == -1 || !engine->dot3Bump) GTEST_SKIP() << "no DOT3 program";
    // A normal map of flat normals (0, 0, 1) in tangent space.
    const int normal = AddTexture(2, 2, Solid(2, 2, 128, 128, 255));
    const int quad = AddObject([](cObject& o) { BuildQuad(o, 1); });
    cObject* o = Object(quad);
    o->SetPosition(0, 0, 3);
    o->wantsTangents = 1;
    o->ComputeTangents();
    ASSERT_NE(o->meshes[0].groups[0].tangents, nullptr);
    o->SetTextureSlot(normal, 4);
    cLight* l = AddLight(0, 0, 0);  // straight in front of the quad
    Frame();
    const Rgb front = Pixel(c, c);
    EXPECT_GT(front.r, 0.8f);
    l->SetPosition(30, 0, 3.2f);  // nearly edge-on from the right
    Frame();
    const Rgb grazing = Pixel(c, c);
    EXPECT_LT(grazing.r, front.r - 0.3f);
    EXPECT_EQ(drawn, 2);  // the DOT3 pass counts the whole group
}

// A two-sided group's back is shaded as its front would be, by the fixed
// function's lighting and by the DOT3 pass alike: lit by a light on the side
// seen, dark under one beyond it, also when the object's own culling is off
// (which leaves the winding to the draws before it); a one-sided group seen
// from behind keeps the shading of its front.
TEST_F(PathsTest, TwoSidedGroupIsShadedOnTheSideSeen) {
    const bool dot3 = engine->diffuseProgram != -1 && engine->dot3Bump;
    const int normal = AddTexture(2, 2, Solid(2, 2, 128, 128, 255));
    // Drawn first: an object of the other winding.
    cObject* before = Object(AddQuad(0.2f, 3));
    before->SetPosition(2, 0, 3);
    before->SetCull(1);
    struct Case {
        const char* what;
        bool twoSided;
        float turn;    // degrees about y: 180 shows the back
        float lightZ;  // stored: 0 beside the camera, -6 beyond the quad
        bool lit;
    } cases[] = {
        {"front, light beside the camera", true, 0, 0, true},
        {"front, light beyond", true, 0, -6, false},
        {"back, light beside the camera", true, 180, 0, true},
        {"back, light beyond", true, 180, -6, false},
        {"one-sided back, light beside the camera", false, 180, 0, false},
        {"one-sided back, light beyond", false, 180, -6, true},
    };
    cLight* l = AddLight(0, 0, 0);
    for (const bool bumped : {false, true}) {
        if (bumped && !dot3) continue;
        SCOPED_TRACE(bumped ? "DOT3" : "fixed function");
        cObject* o = Object(AddQuad(1, 3));
        if (bumped) {
            o->wantsTangents = 1;
            o->ComputeTangents();
            o->SetTextureSlot(normal, 4);
        } else {
            o->SetLighted(1);
        }
        for (const int cull : {-1, 0}) {
            SCOPED_TRACE(cull < 0 ? "culling on" : "culling off");
            if (cull == 0) o->SetCull(0);
            for (const Case& c : cases) {
                if (cull < 0 && !c.twoSided) continue;  // a one-sided back is culled
                SCOPED_TRACE(c.what);
                o->meshes[0].groups[0].twoSided = c.twoSided;
                o->SetRotation(0, c.turn, 0);
                l->SetPosition(0, 0, -c.lightZ);
                Frame();
                const Rgb got = Pixel(this->c, this->c);
                if (c.lit) {
                    EXPECT_GT(got.r, 0.8f);
                } else {
                    EXPECT_LT(got.r, 0.1f);
                }
            }
        }
        o->active = 0;
    }
}

TEST_F(PathsTest, Dot3SpecularAddsTheHighlightOfTheHalfVector) {
    if (engine->specularProgram == -1 || engine->diffuseProgram == -1 || !engine->dot3Bump)
        GTEST_SKIP() << "no DOT3 programs";
    // Small flat-normal quads straight ahead, light 0 at 60 degrees to their
    // normal: the diffuse pass gives L.z, the specular pass adds
    // (H.z - 0.75) x 4 with H the half vector of light and eye directions,
    // each taken per corner and interpolated to the centre. With a white
    // base texture and without one (where unit 1 has no texture of its own
    // to run the narrowing stage with) the same.
    const float h = 0.3f, d = 3;
    const Vec3 light = {d * std::sin(1.0472f), 0, -d + d * std::cos(1.0472f)};  // stored coordinates
    const int normal = AddTexture(2, 2, Solid(2, 2, 128, 128, 255));
    const int white = AddTexture(2, 2, Solid(2, 2, 255, 255, 255));
    AddLight(light.x, light.y, -light.z);
    float diffuse = 0, halfway = 0;
    for (float x : {-h, h})
        for (float y : {-h, h}) {
            const Vec3 p = {x, y, -d};
            const Vec3 L = Normalized(light - p);
            const Vec3 V = Normalized(Vec3{0, 0, 0} - p);
            diffuse += L.z / 4;
            halfway += Normalized(L + V).z / 4;
        }
    const float highlight = std::min(1.0f, std::max(0.0f, (halfway - 0.75f) * 4));
    for (bool base : {false, true}) {
        SCOPED_TRACE(base ? "white base texture" : "no base texture");
        cObject* o = Object(AddQuad(h, d));
        if (base) o->SetTexture(white);
        o->wantsTangents = 1;
        o->ComputeTangents();
        o->SetTextureSlot(normal, 4);
        Frame();
        EXPECT_NEAR(Pixel(c, c).r, diffuse, 0.05f) << "diffuse pass";
        o->meshes[0].groups[0].specularMap = int16_t(normal);
        o->MaterialsChanged();
        Frame();
        EXPECT_NEAR(Pixel(c, c).r, std::min(1.0f, diffuse + highlight), 0.05f) << "diffuse and specular";
        EXPECT_EQ(drawn, 4);  // both passes count the whole group
        o->active = 0;
    }
}

TEST_F(PathsTest, ObjectFragmentProgramIsOffDuringTheBumpPasses) {
    if (engine->diffuseProgram == -1 || !engine->dot3Bump) GTEST_SKIP() << "no DOT3 program";
    {
        FILE* f = std::fopen((bundle + "/Contents/Resources/red.fp").c_str(), "wb");
        std::fputs("!!ARBfp1.0\nMOV result.color, {1, 0, 0, 1};\nEND\n", f);
        std::fclose(f);
    }
    const int red = engine->LoadProgram("red.fp");
    ASSERT_GE(red, 0);
    const int normal = AddTexture(2, 2, Solid(2, 2, 128, 128, 255));
    // Two meshes: the left one bump mapped, the right one plain.
    const int left = AddObject([](cObject& o) { BuildQuad(o, 0.5f); });
    const int right = AddObject([](cObject& o) { BuildQuad(o, 0.5f); });
    Object(left)->SetPosition(-0.6f, 0, 3);
    Object(right)->SetPosition(0.6f, 0, 3);
    cObject* o = Object(left);
    o->wantsTangents = 1;
    o->ComputeTangents();
    o->SetTextureSlot(normal, 4);
    ASSERT_EQ(o->SetProgram(0, red), 1);
    ASSERT_EQ(Object(right)->SetProgram(0, red), 1);
    AddLight(-0.6f, 0, 0);
    Frame();
    float lx, ly, rx, ry;
    ASSERT_TRUE(Project({-0.6f, 0, -3}, &lx, &ly));
    ASSERT_TRUE(Project({0.6f, 0, -3}, &rx, &ry));
    const Rgb bumped = Pixel(int(lx), int(ly));
    EXPECT_GT(bumped.g, 0.5f) << "the DOT3 pass ran under the object's fragment program";
    ExpectRgb(Pixel(int(rx), int(ry)), 1, 0, 0, 0.01f, "the program on a plain object");
    o->vertexProgram = o->fragmentProgram = Object(right)->fragmentProgram = -1;
}

TEST_F(PathsTest, BumpStagesFallBackToTheBasePath) {
    const int base = AddTexture(2, 2, Solid(2, 2, 200, 100, 50));
    const int normal = AddTexture(2, 2, Solid(2, 2, 128, 128, 255));
    const int quad = AddQuad(1, 3);
    cObject* o = Object(quad);
    o->SetTexture(base);
    AddLight(0, 0, 0);
    const float want[3] = {200 / 255.f, 100 / 255.f, 50 / 255.f};

    // A normal map without tangents: the ordinary path.
    o->SetTextureSlot(normal, 4);
    ASSERT_EQ(o->meshes[0].groups[0].tangents, nullptr);
    Frame();
    ExpectRgb(Pixel(c, c), want[0], want[1], want[2], 0.01f, "normal map, no tangents");
    // An emboss map without its inverse: never bound beside slot 0.
    o->meshes[0].groups[0].normalMap = 0;
    o->SetTextureSlot(normal, 3);
    ASSERT_EQ(o->meshes[0].groups[0].bumpInverse, 0);
    Frame();
    ExpectRgb(Pixel(c, c), want[0], want[1], want[2], 0.01f, "emboss map alone");
    // DOT3 with programs switched off: the ordinary path.
    o->meshes[0].groups[0].bumpTexture = 0;
    o->meshes[0].groups[0].normalMap = int16_t(normal);
    o->wantsTangents = 1;
    o->ComputeTangents();
    o->MaterialsChanged();
    engine->vertexPrograms = 0;
    Frame();
    ExpectRgb(Pixel(c, c), want[0], want[1], want[2], 0.01f, "programs off");
    // Light 0 off: no bump lighting, the ordinary path.
    engine->vertexPrograms = 1;
    engine->lights.Get(0)->SetActive(0);
    Frame();
    ExpectRgb(Pixel(c, c), want[0], want[1], want[2], 0.01f, "light 0 off");
}

TEST_F(PathsTest, EmbossAndBakedLightmapMultiplyIntoTheBasePass) {
    const int base = AddTexture(2, 2, Solid(2, 2, 153, 153, 153));  // 0.6
    const int bump = AddTexture(2, 2, Solid(2, 2, 64, 64, 64));     // flat half-intensity pair
    const int inverse = AddTexture(2, 2, Solid(2, 2, 64, 64, 64));
    const int lightmap = AddTexture(2, 2, Solid(2, 2, 64, 64, 64));  // 0.25
    const int quad = AddQuad(1, 3);
    cObject* o = Object(quad);
    o->SetTexture(base);
    cFaceGroup& g = o->meshes[0].groups[0];
    AddLight(0, 0, 0);
    // Emboss: bump + inverse = 0.5 everywhere on a flat map, then the base
    // pass doubles and multiplies: the base colour again, drawn twice.
    g.bumpTexture = int16_t(bump);
    g.bumpInverse = int16_t(inverse);
    o->MaterialsChanged();
    Frame();
    const float b = 153 / 255.f, q = 64 / 255.f;
    ExpectRgb(Pixel(c, c), 2 * b * 2 * q, 2 * b * 2 * q, 2 * b * 2 * q, 0.02f, "emboss");
    EXPECT_EQ(drawn, 4);
    // Baked lightmap: its texels at the corners' integer coordinates, then the base pass.
    g.bumpTexture = g.bumpInverse = 0;
    g.lightmap = int16_t(lightmap);
    g.lightmapCoords = new int32_t[12 * g.faceCount];
    for (int k = 0; k < 3 * g.faceCount; k++) {
        int32_t* corner = g.lightmapCoords + 4 * k;
        corner[0] = 1, corner[1] = 1, corner[2] = 0, corner[3] = 2;
    }
    o->MaterialsChanged();
    Frame();
    ExpectRgb(Pixel(c, c), 2 * b * q, 2 * b * q, 2 * b * q, 0.02f, "baked lightmap");
    EXPECT_EQ(drawn, 2);  // the baked pass is not counted
    // "lmreset": the baked lightmap goes with its coordinates, the base pass alone draws.
    o->FreeLightmapCoords();
    EXPECT_EQ(g.lightmap, 0);
    Frame();
    EXPECT_EQ(drawn, 2);
    ExpectRgb(Pixel(c, c), b, b, b, 0.02f, "base alone after lmreset");
    // A lightmap without coordinates (a material's) is not baked: "lmreset" keeps it on its unit.
    g.lightmap = int16_t(lightmap);
    o->MaterialsChanged();
    o->FreeLightmapCoords();
    EXPECT_EQ(g.lightmap, lightmap);
    Frame();
    ExpectRgb(Pixel(c, c), b + q, b + q, b + q, 0.02f, "a material's lightmap after lmreset");
}

// Blend factors of each mesh mode, as a function of source s, its alpha a and destination d.
struct BlendCase {
    int mode;
    float (*result)(float s, float a, float d);
};

const BlendCase kBlendCases[] = {
    {0, [](float s, float a, float d) { return s; }},  // an opaque group is not blended
    {1, [](float s, float a, float d) { return s * a + d * (1 - a); }},
    {2, [](float s, float a, float d) { return s * d + d * s; }},
    {3, [](float s, float a, float d) { return s * d + d; }},
    {4, [](float s, float a, float d) { return s * a + d * d; }},
    {5, [](float s, float a, float d) { return s * a + d; }},
    {6, [](float s, float a, float d) { return s + d; }},
    {7, [](float s, float a, float d) { return s * s + d * d; }},
    {8, [](float s, float a, float d) { return s * d + d * a; }},
    {10, [](float s, float a, float d) { return s * s; }},
    {11, [](float s, float a, float d) { return s * a + d * (1 - a); }},
};

TEST_F(PathsTest, MeshBlendModesCombineWithWhatIsBehind) {
    const float back[3] = {0.6f, 0.2f, 0.4f}, front[3] = {0.3f, 0.5f, 0.8f}, alpha = 0.75f;
    const int behind = AddQuad(2, 4);
    Object(behind)->SetDiffuse(back[0], back[1], back[2]);
    const int over = AddQuad(1, 3);
    cObject* o = Object(over);
    o->SetDiffuseAll(front[0], front[1], front[2], alpha);
    for (const BlendCase& k : kBlendCases) {
        ASSERT_EQ(o->SetBlendMode(0, k.mode), 1);
        Frame();
        const Rgb got = Pixel(c, c);
        const float* s = front;
        auto want = [&](int i) { return std::min(1.0f, k.result(s[i], alpha, back[i])); };
        EXPECT_NEAR(got.r, want(0), 0.015f) << "mode " << k.mode;
        EXPECT_NEAR(got.g, want(1), 0.015f) << "mode " << k.mode;
        EXPECT_NEAR(got.b, want(2), 0.015f) << "mode " << k.mode;
    }
    EXPECT_EQ(o->SetBlendMode(0, 9), 0);
    EXPECT_EQ(o->meshes[0].blendMode, 11);
}

TEST_F(PathsTest, TransparentPassDrawsOverTheOpaqueOne) {
    // The transparent quad is in slot 0, nearer the eye: drawn after every
    // opaque object all the same, so it blends over the one behind it.
    const int glass = AddQuad(1, 3);
    const int wall = AddQuad(2, 5);
    Object(wall)->SetDiffuse(1, 0, 0);
    cObject* g = Object(glass);
    g->SetDiffuse(0, 0, 1);
    g->SetAlpha(0.5f);
    ASSERT_EQ(g->hasTransparent, 1);
    g->depthMask = 0;
    Frame();
    ExpectRgb(Pixel(c, c), 0.5f, 0, 0.5f, 0.01f, "glass over wall");
    ExpectRgb(Pixel(2, 2), 0, 0, 0, 0.001f, "clear colour around");
    // "blend" 1 keeps the group in the transparent pass; "alpha" 0 draws it in neither.
    g->SetAlpha(1);
    EXPECT_EQ(g->meshes[0].groups[0].transparent, 1);
    g->SetTransparent(0);
    Frame();
    ExpectRgb(Pixel(c, c), 1, 0, 0, 0.01f, "glass gone");
}

TEST_F(PathsTest, TextureSlotDrawShowsOneKindFlatAndUnlit) {
    // The glow pre-pass's draw: each group with the texture of one kind, or
    // black where a group has none, unlit whatever the object says.
    const int lightmap = AddTexture(2, 2, Solid(2, 2, 64, 128, 32));
    const int left = AddQuad(0.5f, 3);
    const int right = AddQuad(0.5f, 3);
    Object(left)->SetPosition(-0.6f, 0, 3);
    Object(right)->SetPosition(0.6f, 0, 3);
    for (int s : {left, right}) {
        Object(s)->SetLighted(1);
        Object(s)->SetDiffuse(1, 1, 1);
    }
    Object(left)->SetTextureSlot(lightmap, 2);
    AddLight(0, 5, 0);
    Frame();
    float lx, ly, rx, ry;
    ASSERT_TRUE(Project({-0.6f, 0, -3}, &lx, &ly));
    ASSERT_TRUE(Project({0.6f, 0, -3}, &rx, &ry));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(engine->cameraMatrix);
    engine->polygonCount = 0;
    EXPECT_EQ(Object(left)->DrawTextureSlot(2), 1);
    EXPECT_EQ(Object(right)->DrawTextureSlot(2), 1);
    EXPECT_EQ(engine->polygonCount, 4);
    uint8_t px[2][4];
    glReadPixels(int(lx), int(ly), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[0]);
    glReadPixels(int(rx), int(ry), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[1]);
    EXPECT_NEAR(px[0][0], 64, 2);
    EXPECT_NEAR(px[0][1], 128, 2);
    EXPECT_NEAR(px[0][2], 32, 2);
    EXPECT_EQ(px[1][0] | px[1][1] | px[1][2], 0) << "a group without a lightmap is drawn black";
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    // An inactive object draws nothing.
    Object(right)->active = 0;
    EXPECT_EQ(Object(right)->DrawTextureSlot(2), 0);
}

TEST_F(PathsTest, EveryPathLeavesTheUnitsAsItFoundThem) {
    // Groups through every stage, drawn one after another; afterwards unit 0
    // is active with its texture on and GL_MODULATE, units 1 and 2 are off,
    // blending, alpha test, programs and matrix stacks are as on entry.
    const Rgb faces[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    engine->envCubeMap = AddCubeMap(faces);
    const int tex = AddTexture(2, 2, Solid(2, 2, 200, 100, 50));
    const int half = AddTexture(2, 2, Solid(2, 2, 64, 64, 64));
    const int normal = AddTexture(2, 2, Solid(2, 2, 128, 128, 255));
    {
        FILE* f = std::fopen((bundle + "/Contents/Resources/pass.vp").c_str(), "wb");
        std::fputs(
            "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.color, vertex.color;\nEND\n", f);
        std::fclose(f);
    }
    const int program = engine->LoadProgram("pass.vp");
    AddLight(0, 0, 0);

    cObject* stages = Object(AddQuad(1, 3));  // base, lightmap unit, cube map, alpha test, blend mode
    stages->SetTexture(tex);
    stages->SetTextureSlot(half, 2);
    stages->SetTextureSlot(tex, 1);
    stages->SetAlphaTest(1);
    stages->SetDepthMask(0);
    stages->SetBlendMode(-1, 6);
    if (program >= 0) stages->SetProgram(1, program);
    cObject* sphere = Object(AddQuad(1, 3));  // sphere map, no arrays for coordinates or normals
    sphere->cubeMap = 0;
    sphere->SetTextureSlot(tex, 1);
    cMesh& bare = sphere->meshes[0];
    delete[] bare.texCoords;
    delete[] bare.normals;
    bare.texCoords = nullptr;
    bare.normals = nullptr;
    cObject* baked = Object(AddQuad(1, 3));  // emboss, then a baked lightmap
    cFaceGroup& g = baked->meshes[0].groups[0];
    g.bumpTexture = int16_t(half);
    g.bumpInverse = int16_t(half);
    g.lightmap = int16_t(half);
    g.lightmapCoords = new int32_t[12 * g.faceCount]();
    cObject* bumped = Object(AddQuad(1, 3));  // DOT3 diffuse and specular
    bumped->wantsTangents = 1;
    bumped->ComputeTangents();
    bumped->SetTexture(tex);
    bumped->SetTextureSlot(normal, 4);
    bumped->meshes[0].groups[0].specularMap = int16_t(normal);
    for (cObject* o : {stages, sphere, baked, bumped}) o->MaterialsChanged();
    Frame();

    EnterScenePassState();
    GLint depth0 = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth0);
    for (cObject* o : {stages, sphere, baked, bumped}) {
        SCOPED_TRACE(o == stages   ? "stages"
                     : o == sphere ? "sphere map"
                     : o == baked  ? "emboss and baked"
                                   : "DOT3");
        o->dirty = 1;
        EXPECT_EQ(o->Draw(0), 1);
        GLint value = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
        EXPECT_EQ(value, depth0);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &value);
        EXPECT_EQ(value, 0);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_MODULATE);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        glGetIntegerv(GL_BLEND_SRC, &value);
        EXPECT_EQ(value, GL_SRC_ALPHA);
        glGetIntegerv(GL_BLEND_DST, &value);
        EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_TRUE(mask);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
        EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
        for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
            glActiveTexture(unit);
            glClientActiveTexture(unit);
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit - GL_TEXTURE0;
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP)) << unit - GL_TEXTURE0;
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S)) << unit - GL_TEXTURE0;
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R)) << unit - GL_TEXTURE0;
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << unit - GL_TEXTURE0;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
            EXPECT_EQ(value, GL_MODULATE) << unit - GL_TEXTURE0;
            glMatrixMode(GL_TEXTURE);
            glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &value);
            EXPECT_EQ(value, 1) << unit - GL_TEXTURE0;
            glMatrixMode(GL_MODELVIEW);
        }
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    stages->vertexProgram = -1;  // the engine deletes its programs itself
}

TEST_F(PathsTest, AlphaZeroGroupIsNotDrawn) {
    const int quad = AddQuad(1, 3);
    Object(quad)->SetDiffuseAll(1, 1, 1, 0);
    Frame();
    EXPECT_EQ(LitPixels(), 0);
    EXPECT_EQ(drawn, 0);
}

TEST_F(PathsTest, LightmapStageAloneDrawsAsTheGroupDrawsIt) {
    const int base = AddTexture(2, 2, Solid(2, 2, 128, 64, 200));
    const int light = AddTexture(2, 2, Solid(2, 2, 64, 128, 32));
    cObject* o = Object(AddQuad(1, 3));
    o->SetTexture(base);
    o->SetTextureSlot(light, 2);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "lmmode 1 modulates" : "lmmode 0 adds");
        o->SetLightmapMode(mode);
        Frame();
        const Rgb whole = Pixel(c, c);
        std::vector<uint8_t> alone;
        engine->polygonCount = 0;
        DrawStageAlone(o, &alone, [&] { EXPECT_EQ(o->DrawLightmapStage(0, 0), 1); });
        EXPECT_EQ(engine->polygonCount, 2);
        frame = alone;
        ExpectRgb(Pixel(c, c), whole.r, whole.g, whole.b, 0.004f, "stage alone");
        EXPECT_GT(std::fabs(whole.r - 128 / 255.f), 0.05f) << "the lightmap changed the base";
    }
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(o->DrawLightmapStage(1, 0), 0);
    EXPECT_EQ(o->DrawLightmapStage(0, 1), 0);
    EXPECT_EQ(o->DrawLightmapStage(-1, 0), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PathsTest, EnvironmentStageAloneShowsTheCubeMapOverTheBase) {
    const Rgb faces[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    engine->envCubeMap = AddCubeMap(faces);
    const int sphereMap = AddTexture(2, 2, Solid(2, 2, 255, 255, 255));
    const int base = AddTexture(2, 2, Solid(2, 2, 128, 255, 255));
    cObject* o = Object(AddQuad(1, 3));
    o->SetFixed(2);
    o->SetTextureSlot(sphereMap, 1);
    struct Case {
        bool base;
        int envMode;
        Rgb want;  // the +z face straight on, alone or multiplied with the base
    } cases[] = {{false, 1, {1, 0, 1}}, {true, 0, {128 / 255.f, 0, 1}}, {true, 1, {1, 1, 1}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "base " << k.base << " envmode " << k.envMode);
        o->meshes[0].groups[0].baseTexture = int16_t(k.base ? base : 0);
        o->SetEnvMode(k.envMode);
        engine->SetCameraRotation(0, 0, 0);
        Frame();
        std::vector<uint8_t> alone;
        DrawStageAlone(o, &alone, [&] { EXPECT_EQ(o->DrawEnvironmentStage(0, 0), 1); });
        frame = alone;
        ExpectRgb(Pixel(c, c), k.want.r, k.want.g, k.want.b, 0.01f, "stage alone");
    }
    // The reflection follows the camera as in the group draw: turned by 90 degrees, world -x.
    o->meshes[0].groups[0].baseTexture = 0;
    engine->SetCameraRotation(0, 90, 0);
    Frame();
    std::vector<uint8_t> alone;
    DrawStageAlone(o, &alone, [&] { o->DrawEnvironmentStage(0, 0); });
    frame = alone;
    ExpectRgb(Pixel(c, c), 0, 1, 0, 0.01f, "-x");
    GLint depth = 0;
    glMatrixMode(GL_TEXTURE);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(o->DrawEnvironmentStage(0, 5), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PathsTest, ObjectCubeMapByNameIsItsOwnAndReflected) {
    const char* suffixes[6] = {"_right", "_left", "_top", "_bottom", "_back", "_front"};
    const Rgb faces[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (int f = 0; f < 6; f++) {
        FIBITMAP* bmp = FreeImage_Allocate(4, 4, 24);
        for (int y = 0; y < 4; y++) {
            BYTE* row = FreeImage_GetScanLine(bmp, y);
            for (int x = 0; x < 4; x++) {
                row[3 * x + FI_RGBA_RED] = BYTE(faces[f].r * 255);
                row[3 * x + FI_RGBA_GREEN] = BYTE(faces[f].g * 255);
                row[3 * x + FI_RGBA_BLUE] = BYTE(faces[f].b * 255);
            }
        }
        const std::string path = bundle + "/Contents/Resources/shiny" + suffixes[f] + ".png";
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, bmp, path.c_str(), 0));
        FreeImage_Unload(bmp);
    }
    const Rgb dull[6] = {{.2f, .2f, .2f}, {.2f, .2f, .2f}, {.2f, .2f, .2f},
                         {.2f, .2f, .2f}, {.2f, .2f, .2f}, {.2f, .2f, .2f}};
    engine->envCubeMap = AddCubeMap(dull);
    const int global = engine->envCubeMap;
    const int sphereMap = AddTexture(2, 2, Solid(2, 2, 255, 255, 255));
    cObject* o = Object(AddQuad(1, 3));
    o->SetFixed(2);
    o->SetTextureSlot(sphereMap, 1);
    const int slot = o->SetCubeMap("shiny");
    ASSERT_GT(slot, 0);
    EXPECT_EQ(o->cubeMap, slot);
    EXPECT_EQ(engine->envCubeMap, global) << "an object's cube map is not made global";
    Frame();
    ExpectRgb(Pixel(c, c), 1, 0, 1, 0.01f, "own map, +z");
    // A base name without faces answers 0 and the engine's map is used again.
    EXPECT_EQ(o->SetCubeMap("nothing"), 0);
    EXPECT_EQ(o->cubeMap, 0);
    EXPECT_EQ(o->SetCubeMap(nullptr), 0);
    Frame();
    ExpectRgb(Pixel(c, c), .2f, .2f, .2f, 0.01f, "engine's map");
}

}  // namespace
}  // namespace rendertest

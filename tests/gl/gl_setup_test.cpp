// OpenGL start-up state, projection, viewport and fog on a real headless context.
#include "gl_fixture.h"

#include "engine/files.h"
#include "engine/pixels.h"
#include "engine/types.h"
#include "resources/textures.h"
#include "scene/wire_box.h"
#include "shell/host.h"
#include "shell/view.h"

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Sixteen floats in OpenGL's column-major order, the layout glGetFloatv gives for a matrix query,
// so elements 12 to 14 hold the translation.
struct Matrix {
    GLfloat m[16];
};

// Reads whichever matrix the query names from the current context, such as the projection or the
// modelview.
Matrix Read(GLenum which) {
    Matrix out;
    glGetFloatv(which, out.m);
    return out;
}

// gluPerspective's matrix, column-major, computed here in double.
Matrix Perspective(double fovDegrees, double aspect, double nearZ, double farZ) {
    // f is the cotangent of half the field of view; degrees × π / 360 is the half angle in
    // radians, so a field of 60 gives tan 30° = 0.57735 and f = 1.7320508.
    double f = 1.0 / std::tan(fovDegrees * M_PI / 360.0);
    Matrix out = {};
    out.m[0] = GLfloat(f / aspect);
    out.m[5] = GLfloat(f);
    // For near 1 and far 8000 this is 8001 / -7999 ≈ -1.00025, and element 14 below is 16000 /
    // -7999 ≈ -2.00025.
    out.m[10] = GLfloat((farZ + nearZ) / (nearZ - farZ));
    // Puts minus the eye z into w, which the perspective divide then uses.
    out.m[11] = -1;
    out.m[14] = GLfloat(2 * farZ * nearZ / (nearZ - farZ));
    return out;
}

// glOrtho's matrix, column-major.
Matrix Ortho(double l, double r, double b, double t, double n, double f) {
    Matrix out = {};
    // The projection test passes bottom = height and top = 0, so element 5 comes out negative and
    // y grows downward, as 2 / (0 - 100) = -0.02 for a height of 100.
    out.m[0] = GLfloat(2 / (r - l));
    out.m[5] = GLfloat(2 / (t - b));
    out.m[10] = GLfloat(-2 / (f - n));
    out.m[12] = GLfloat(-(r + l) / (r - l));
    out.m[13] = GLfloat(-(t + b) / (t - b));
    out.m[14] = GLfloat(-(f + n) / (f - n));
    out.m[15] = 1;
    return out;
}

::testing::AssertionResult Near(const Matrix& got, const Matrix& want) {
    for (int i = 0; i < 16; ++i) {
        // The tolerance is relative to the wanted value but never below 1e-5: element 14 of
        // -2.00025 allows about 2.0e-5.
        double tolerance = 1e-5 * std::max(1.0, std::fabs(double(want.m[i])));
        // Written as a negated <= so that a NaN in the read matrix fails too, since any comparison
        // with NaN is false.
        if (!(std::fabs(double(got.m[i]) - double(want.m[i])) <= tolerance))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << got.m[i] << " want " << want.m[i];
    }
    return ::testing::AssertionSuccess();
}

const Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

GLint Integer(GLenum which) {
    GLint v = 0;
    glGetIntegerv(which, &v);
    return v;
}

GLfloat Float(GLenum which) {
    GLfloat v = 0;
    glGetFloatv(which, &v);
    return v;
}

std::vector<GLfloat> Floats(GLenum which, int n) {
    // Pre-filled with -7, so any entry the query leaves unwritten shows up as -7 in the
    // comparison.
    std::vector<GLfloat> v(size_t(n), -7.0f);
    glGetFloatv(which, v.data());
    return v;
}

// A white quad across the middle of the view at eye depth z (the modelview is identity).
void DrawQuadAt(float z) {
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // The half size grows with the distance, so the quad covers the same part of the view at every
    // depth and the corner pixels stay on the clear colour.
    float s = -z;  // half size: covers the middle half of a 90 degree view at any depth
    glVertex3f(-0.5f * s, -0.5f * s, z);
    glVertex3f(0.5f * s, -0.5f * s, z);
    glVertex3f(0.5f * s, 0.5f * s, z);
    glVertex3f(-0.5f * s, 0.5f * s, z);
    glEnd();
}

}  // namespace

TEST_F(GlEngineTest, InitGLLeavesTheStartUpState) {
    // Set before InitGL, and GL_MULTISAMPLE is expected on in the table below.
    engine->multisample = 1;
    EXPECT_EQ(engine->InitGL(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "no refused call (viewport, NV hint) on llvmpipe";

    struct Switch {
        GLenum cap;
        const char* name;
        bool on;
    };
    const Switch switches[] = {
        {GL_CULL_FACE, "cull face", true},
        {GL_TEXTURE_2D, "texture 2d", true},
        {GL_ALPHA_TEST, "alpha test", false},
        {GL_DEPTH_TEST, "depth test", true},
        {GL_BLEND, "blend", false},
        {GL_AUTO_NORMAL, "auto normal", true},
        {GL_NORMALIZE, "normalize", true},
        {GL_FOG, "fog", false},
        {GL_MULTISAMPLE, "multisample", true},
    };
    // glIsEnabled answers GL_TRUE or GL_FALSE, so it is turned into a bool before the comparison
    // with the expected switch.
    for (const Switch& s : switches) EXPECT_EQ(glIsEnabled(s.cap) == GL_TRUE, s.on) << s.name;

    struct Value {
        GLenum which;
        const char* name;
        GLint want;
    };
    const Value values[] = {
        {GL_FRONT_FACE, "front face", GL_CW},
        {GL_CULL_FACE_MODE, "cull face mode", GL_BACK},
        {GL_DEPTH_FUNC, "depth func", GL_LEQUAL},
        {GL_DEPTH_WRITEMASK, "depth writes", GL_TRUE},
        {GL_STENCIL_CLEAR_VALUE, "stencil clear", 0},
        {GL_SHADE_MODEL, "shade model", GL_FLAT},
        {GL_PERSPECTIVE_CORRECTION_HINT, "perspective hint", GL_NICEST},
        {GL_BLEND_SRC, "blend src", GL_SRC_ALPHA},
        {GL_BLEND_DST, "blend dst", GL_ONE_MINUS_SRC_ALPHA},
        {GL_MATRIX_MODE, "matrix mode", GL_MODELVIEW},
    };
    for (const Value& v : values) EXPECT_EQ(Integer(v.which), v.want) << v.name;
    GLint polygonMode[2] = {0, 0};
    // GL_POLYGON_MODE answers the front and back modes as two integers; only the front one is
    // checked.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(Float(GL_DEPTH_CLEAR_VALUE), 1.0f);
    EXPECT_EQ(Float(GL_LINE_WIDTH), 1.0f);
    EXPECT_EQ(Floats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<GLfloat>{0, 0, 0, 0}));

    // llvmpipe has every probed extension but the NV hint: nothing is switched off.
    EXPECT_EQ(engine->ProbeCapabilities(), 1);
    // With ProbeCapabilities returning 1, every feature flag stays 1 and the anisotropy level is
    // 2.
    EXPECT_EQ(engine->envMaps, 1);
    EXPECT_EQ(engine->lightmaps, 1);
    EXPECT_EQ(engine->vertexPrograms, 1);
    EXPECT_EQ(engine->embossBump, 1);
    EXPECT_EQ(engine->dot3Bump, 1);
    EXPECT_EQ(engine->multisample, 1);
    EXPECT_EQ(engine->anisotropy, 1);
    EXPECT_EQ(engine->anisotropyLevel, 2);
    EXPECT_EQ(engine->HasExtension("GL_ARB_multitexture"), 1);
    EXPECT_EQ(engine->HasExtension("GL_NV_multisample_filter_hint"), 0);
    // An empty name is reported as not found.
    EXPECT_EQ(engine->HasExtension(""), 0);

    // InitGL's (-1, -1) takes the host's size instead of storing -1 by -1.
    EXPECT_EQ(engine->viewWidth, kWidth);
    EXPECT_EQ(engine->viewHeight, kHeight);
    EXPECT_EQ(std::vector<int>(engine->viewport, engine->viewport + 4),
              (std::vector<int>{0, 0, kWidth, kHeight}));
    // Aspect 1.0 comes from the 100 by 100 view, with a field of 60, near 1 and far 8000.
    EXPECT_TRUE(Near(Read(GL_PROJECTION_MATRIX), Perspective(60, 1.0, 1, 8000)));
}

TEST_F(GlEngineTest, ProbeLowersTheTextureLimitToTheGLMaximum) {
    GLint glMax = Integer(GL_MAX_TEXTURE_SIZE);
    // The maximum must still fit in int16_t after adding 1, hence the upper bound of 32767.
    ASSERT_GT(glMax, 0);
    ASSERT_LT(glMax, 32767);
    // One above the GL maximum must be lowered to the maximum itself.
    engine->maxTextureSize = int16_t(glMax + 1);
    engine->ProbeCapabilities();
    EXPECT_EQ(engine->maxTextureSize, glMax);
    engine->maxTextureSize = 0;
    engine->ProbeCapabilities();
    EXPECT_EQ(engine->maxTextureSize, 0) << "0 means no limit and stays";
    int size = 100000;
    // 100000 is above any GL maximum the assertion above allows, so the call refuses it with 0.
    EXPECT_EQ(RoundUpToTextureSize(size, 0), 0);
    // 800 is rounded up in place to 1024, the next power of two, and the call answers 1.
    size = 800;
    EXPECT_EQ(RoundUpToTextureSize(size, 0), 1) << "limit 0 is GL_MAX_TEXTURE_SIZE";
    EXPECT_EQ(size, 1024);
}

TEST_F(GlEngineTest, ProjectionAfterCameraFovClipAndSize) {
    // The steps run in order on one engine, so each expectation includes what earlier steps left:
    // the far plane stays 5000 until the clip step, and the near plane of 1 survives
    // SetCamera(0.5, ...).
    engine->InitGL();
    struct Step {
        const char* what;
        void (*apply)(cEngine& e);
        float fov, nearZ, farZ;
        int width, height;  // view fields afterwards
        double aspect;
        bool ortho;
    };
    const float k640by480 = 640.0f / 480.0f;
    // Pins the float value of 640 / 480 that the perspective comparison uses as its aspect.
    ASSERT_EQ(k640by480, 1.3333334f);
    // Worked outcomes: fov 0 gives 60, not the 45 before it; a NaN near plane gives 1; a given
    // aspect of 3 wins over 200 / 100; sides of 0 and below become 1; 70000 stops at 32767 with
    // aspect 32767 / 300; and SetFogRange after the orthographic step returns to a perspective of
    // aspect 200 / 100 = 2.
    const Step steps[] = {
        {"size 640 480", [](cEngine& e) { e.Resize(640, 480, 0); }, 60, 1, 8000, 640, 480, k640by480, false},
        {"camera 0.5 5000 0", [](cEngine& e) { e.SetCamera(0.5f, 5000, 0); }, 60, 1, 5000, 640, 480,
         k640by480, false},
        {"fov 45", [](cEngine& e) { e.SetFov(45); }, 45, 1, 5000, 640, 480, k640by480, false},
        {"fov 0", [](cEngine& e) { e.SetFov(0); }, 60, 1, 5000, 640, 480, k640by480, false},
        {"clip 10 100", [](cEngine& e) { e.SetClip(10, 100); }, 60, 10, 100, 640, 480, k640by480, false},
        {"clip NaN 100", [](cEngine& e) { e.SetClip(NAN, 100); }, 60, 1, 100, 640, 480, k640by480, false},
        {"size with an aspect given", [](cEngine& e) { e.Resize(200, 100, 3.0f); }, 60, 1, 100, 200, 100, 3.0,
         false},
        {"size 0 480 keeps a 1-pixel side", [](cEngine& e) { e.Resize(0, 480, 0); }, 60, 1, 100, 1, 480,
         1.0 / 480, false},
        {"size -5 -7", [](cEngine& e) { e.Resize(-5, -7, 0); }, 60, 1, 100, 1, 1, 1.0, false},
        {"size beyond 16 bits does not wrap", [](cEngine& e) { e.Resize(70000, 300, 0); }, 60, 1, 100, 32767,
         300, 32767.0 / 300, false},
        {"camera at size 0 by 0 has no NaN",
         [](cEngine& e) {
             // Sides of 0 by 0 are written directly, and the expected aspect of 1.0 shows the
             // projection is built with aspect 1 at this size.
             e.viewWidth = 0;
             e.viewHeight = 0;
             e.SetCamera(1, 100, 60);
         },
         60, 1, 100, 0, 0, 1.0, false},
        {"orthographic size",
         [](cEngine& e) {
             // With orthographic set, Resize is expected to leave glOrtho(0, 200, 100, 0, near,
             // far) in place of a perspective, as the Ortho branch of the check below computes.
             e.orthographic = 1;
             e.Resize(200, 100, 0);
         },
         60, 1, 100, 200, 100, 0, true},
        {"fogrange replaces the orthographic projection", [](cEngine& e) { e.SetFogRange(5, 5); }, 60, 1, 100,
         200, 100, 2.0, false},
    };
    for (const Step& s : steps) {
        s.apply(*engine);
        EXPECT_EQ(engine->fov, s.fov) << s.what;
        EXPECT_EQ(engine->nearPlane, s.nearZ) << s.what;
        EXPECT_EQ(engine->farPlane, s.farZ) << s.what;
        EXPECT_EQ(engine->viewWidth, s.width) << s.what;
        EXPECT_EQ(engine->viewHeight, s.height) << s.what;
        Matrix want = s.ortho ? Ortho(0, s.width, s.height, 0, s.nearZ, s.farZ)
                              : Perspective(s.fov, s.aspect, s.nearZ, s.farZ);
        EXPECT_TRUE(Near(Read(GL_PROJECTION_MATRIX), want)) << s.what;
        // Every step must leave the modelview at identity and the matrix mode on GL_MODELVIEW.
        EXPECT_TRUE(Near(Read(GL_MODELVIEW_MATRIX), kIdentity)) << s.what;
        EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW) << s.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << s.what;
    }
    // The viewport follows Resize once orthographic is off again.
    engine->orthographic = 0;
    engine->Resize(640, 480, 0);
    EXPECT_EQ(std::vector<int>(engine->viewport, engine->viewport + 4), (std::vector<int>{0, 0, 640, 480}));
}

TEST_F(GlEngineTest, FogRangeAndColour) {
    engine->InitGL();
    // Equal start and end switch the fog off, both in the engine's flag and in GL.
    engine->SetFogRange(100, 100);
    EXPECT_EQ(engine->fogOn, 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));

    engine->SetFogRange(100, 300);
    EXPECT_EQ(engine->fogOn, 1);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(Integer(GL_FOG_MODE), GL_LINEAR);
    EXPECT_EQ(Float(GL_FOG_START), 100.0f);
    EXPECT_EQ(Float(GL_FOG_END), 300.0f);
    // The density is checked as well, though linear fog does not use it.
    EXPECT_FLOAT_EQ(Float(GL_FOG_DENSITY), 0.035f);
    EXPECT_EQ(Integer(GL_FOG_HINT), GL_DONT_CARE);
    EXPECT_EQ(Floats(GL_FOG_COLOR, 4), (std::vector<GLfloat>{0, 0, 0, 0}));

    // While fog is on the colour goes to the fog as well, always with alpha 0.
    engine->SetFogColor(1, 0, 0);
    EXPECT_EQ(Floats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<GLfloat>{1, 0, 0, 0}));
    EXPECT_EQ(Floats(GL_FOG_COLOR, 4), (std::vector<GLfloat>{1, 0, 0, 0}));
    // The engine's stored clear colour also keeps alpha 0.
    EXPECT_EQ(engine->clearColor[3], 0.0f);

    // While it is off only the clear colour changes.
    engine->SetFogRange(7, 7);
    engine->SetFogColor(0, 1, 0);
    EXPECT_EQ(Floats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<GLfloat>{0, 1, 0, 0}));
    EXPECT_EQ(Floats(GL_FOG_COLOR, 4), (std::vector<GLfloat>{1, 0, 0, 0}));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(GlEngineTest, AQuadBeyondTheFogEndShowsTheFogColour) {
    engine->InitGL();
    // Blue fog against white quads and a black clear, so each of the three outcomes has its own
    // colour.
    engine->SetFogColor(0, 0, 1);
    struct Case {
        const char* what;
        float start, end, z;
        std::array<uint8_t, 4> centre;
    };
    const Case cases[] = {
        {"fog on, quad beyond the end", 10, 50, -100, {0, 0, 255, 255}},
        {"fog on, quad before the start", 10, 50, -5, {255, 255, 255, 255}},
        {"fog off", 10, 10, -100, {255, 255, 255, 255}},
    };
    // Fog from 10 to 50 shows pure fog colour on a quad at depth 100 and the quad's own white at
    // depth 5, before the start; with start equal to end the fog is off and the far quad stays
    // white. Alpha stays 255 in every case, as GL's fog does not change alpha.
    for (const Case& c : cases) {
        engine->SetFogRange(c.start, c.end);
        glClearColor(0, 0, 0, 1);  // not the fog colour, so an undrawn quad would show
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawQuadAt(c.z);
        Frame frame = headless->Read();
        // The centre allows a difference of 1 per channel; the corner at (2, 2) uses PixelNear's
        // default.
        EXPECT_TRUE(PixelNear(frame, kWidth / 2, kHeight / 2, c.centre, 1)) << c.what;
        EXPECT_TRUE(PixelNear(frame, 2, 2, {0, 0, 0, 255})) << c.what << ": the quad covers only the middle";
    }
}

TEST_F(GlEngineTest, WireframeBoxDrawsItsEdgesOverEverything) {
    engine->InitGL();
    // Identity projection and modelview make the vertex coordinates normalised device coordinates,
    // so a window position is (x + 1) / 2 × 100.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A red quad in front of the box, drawn with the depth test.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    // The quad spans x -0.2 to 1 at z -0.9, window depth (-0.9 + 1) / 2 = 0.05, nearer than every
    // box corner (0.255 to 0.745), so depth testing would hide the box edge behind it.
    glVertex3f(-0.2f, -1, -0.9f);
    glVertex3f(1, -1, -0.9f);
    glVertex3f(1, 1, -0.9f);
    glVertex3f(-0.2f, 1, -0.9f);
    glEnd();

    // A black texture bound and enabled: the lines would come out black if texturing stayed on.
    GLuint texture = 0;
    const unsigned char black[4] = {0, 0, 0, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glEnable(GL_TEXTURE_2D);
    // Culling and texturing are both on when the box is drawn, and the checks after it expect them
    // still on.
    glEnable(GL_CULL_FACE);

    // Corners 0..3 at max z, 4..7 the same at min z; pixel centres on the edges (100 x 100).
    const float a = 0.49f;
    const Vec3 corners[8] = {{-a, a, a},  {a, a, a},  {a, -a, a},  {-a, -a, a},
                             {-a, a, -a}, {a, a, -a}, {a, -a, -a}, {-a, -a, -a}};
    glColor3f(1, 1, 0);
    DrawBoxWireframe(corners);
    Frame frame = headless->Read();

    // Whatever DrawBoxWireframe switches for its lines, texturing, depth test and culling are on
    // again afterwards.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    struct Probe {
        const char* what;
        int x, y;
        std::array<uint8_t, 4> rgba;
    };
    // The right edge at 74 lies behind the red quad, which starts at (-0.2 + 1) / 2 × 100 = 40,
    // yet it must show yellow; 60 is on the quad and 35 lies between the left edge and the quad.
    const Probe probes[] = {
        {"left edge", 25, 50, {255, 255, 0, 255}},
        {"right edge, over the quad", 74, 50, {255, 255, 0, 255}},
        {"bottom edge", 30, 25, {255, 255, 0, 255}},
        {"top edge", 30, 74, {255, 255, 0, 255}},
        {"inside, background", 35, 50, {0, 0, 0, 255}},
        {"inside, the quad", 60, 50, {255, 0, 0, 255}},
        {"outside", 10, 10, {0, 0, 0, 255}},
    };
    for (const Probe& p : probes) EXPECT_TRUE(PixelNear(frame, p.x, p.y, p.rgba)) << p.what;
    glDeleteTextures(1, &texture);
}

TEST_F(GlEngineTest, MipmappedTextureIsTurnedAndFoundUnderAnotherCase) {
    // A 4 x 2 opaque image (read back as 24 bits, rows of 12 bytes): bottom row red, green, blue,
    // white; top row black, cyan, magenta, yellow.
    FIBITMAP* image = FreeImage_Allocate(4, 2, 24);
    ASSERT_NE(image, nullptr);
    // Index i sits at column i % 4 and row i / 4, and FreeImage's row 0 is the bottom row, which
    // gives the layout in the comment above.
    const uint8_t rgb[8][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                               {0, 0, 0},   {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 8; ++i) {
        // RGBQUAD holds blue before green and red, so the triple is given in reverse.
        RGBQUAD c = {rgb[i][2], rgb[i][1], rgb[i][0], 255};
        FreeImage_SetPixelColor(image, unsigned(i % 4), unsigned(i / 4), &c);
    }
    std::string path = bundle.resourceDir + "tile.png";
    // Saved under lower case; the load below asks for upper case and must still find it.
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, path.c_str(), 0));
    FreeImage_Unload(image);

    // A missing file and a directory both load as texture name 0.
    EXPECT_EQ(LoadMipmappedTexture((bundle.resourceDir + "missing.png").c_str()), 0u);
    EXPECT_EQ(LoadMipmappedTexture(bundle.resourceDir.c_str()), 0u) << "a directory";
    GLuint texture = LoadMipmappedTexture((bundle.resourceDir + "TILE.PNG").c_str());
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, levels1 = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // A width of 2 at level 1 exists only if mipmap levels were built for the 4-wide image.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levels1);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(levels1, 2) << "mipmaps are built";
    std::vector<uint8_t> texels(24);
    // Alignment 1 so the 12-byte rows are read back with no padding into the 24 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Flipped and mirrored: turned by 180 degrees.
    std::vector<uint8_t> turned;
    // The expected texels are the eight pixels in reverse order, yellow first, which is the image
    // turned by 180 degrees.
    for (int i = 7; i >= 0; --i) turned.insert(turned.end(), rgb[i], rgb[i] + 3);
    EXPECT_EQ(texels, turned);
    glDeleteTextures(1, &texture);
}

// In a multisampled frame buffer llvmpipe's anisotropic filter has no bound
// (one sliver triangle at the edge of a textured torus took seconds): the
// probe switches it off there, and no filter mode asks for it afterwards.
// Without samples the filter stays.
TEST(GlProbe, AnisotropyIsDroppedWhereLlvmpipeRasterisesWithSamples) {
    // Each pass opens its own 32 by 32 host, once without samples and once with 4, rather than
    // using the fixture's context.
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        TestBundle b;
        cHostOptions o;
        o.width = o.height = 32;
        o.samples = samples;
        std::string error;
        cHost* host = OpenEglHost(o, &error);
        ASSERT_TRUE(host) << error;
        // InitOpenGL runs the engine's start-up on the new host; the anisotropy fields checked
        // below are the ones it left.
        cEngine* e = InitOpenGL(host, b.bundlePath.c_str());
        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        EXPECT_EQ(sampleBuffers, samples > 0 ? 1 : 0);
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // A null renderer string counts as not llvmpipe.
        const bool unbounded = renderer && std::strstr(renderer, "llvmpipe") && sampleBuffers > 0;
        EXPECT_EQ(e->anisotropyBounded, unbounded ? 0 : 1);
        EXPECT_EQ(e->anisotropy, unbounded ? 0 : 1);
        EXPECT_EQ(e->anisotropyLevel, unbounded ? 0 : 2);
        // An 8 by 8 RGB image of zeros; only the texture's parameters are read.
        const uint8_t pixels[8 * 8 * 3] = {};
        for (int mode : {3, 4, 6}) {
            e->SetTextureFilter(mode);  // sets the anisotropy switch again
            const int slot = e->CreateTexture(pixels, 8, 8, GL_REPEAT, 3);
            // A slot above 0 is required before the texture's parameters are read.
            ASSERT_GT(slot, 0);
            GLfloat anisotropy = 0;
            glBindTexture(GL_TEXTURE_2D, e->textures[slot].glName);
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
            // When unbounded the texture keeps GL's default maximum anisotropy of 1; otherwise it
            // gets the level of 2 found by the probe.
            EXPECT_FLOAT_EQ(anisotropy, unbounded ? 1.0f : 2.0f) << mode;
            e->DeleteTexture(slot);
        }
        // In each pass the view is torn down before its host is closed.
        TeardownView(host);
        CloseHost(host);
    }
}

/*
 * Runs the engine headless for rendering tests. SetUp makes a temporary bundle, opens a
 * kSize-square EGL host, makes its context current, and builds, initialises and starts the engine
 * on it. The Add helpers write straight into the engine's light and texture tables. Frame renders
 * once and copies the shown image into frame, which Pixel, Project and LitPixels then read.
 * TearDown saves that copy as a PNG for a failed test, destroys the engine while its context is
 * current, closes the host and deletes the bundle.
 */
#include "render/render_fixture.h"

#include <epoxy/gl.h>
#include <FreeImage.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace rendertest {

void RenderTest::SetUp() {
    char pattern[] = "/tmp/morvane_render_XXXXXX";
    tempDir = mkdtemp(pattern);
    bundle = tempDir + "/Test.app";
    // The engine is handed the bundle path below, so its resource folder has to exist first.
    std::system(("mkdir -p '" + bundle + "/Contents/Resources'").c_str());
    cHostOptions options;
    options.width = options.height = kSize;
    std::string error;
    host = OpenEglHost(options, &error);
    ASSERT_NE(host, nullptr) << error;
    ASSERT_TRUE(host->MakeCurrent());
    engine = std::make_unique<cEngine>(nullptr, host, bundle.c_str());
    engine->fragmentPrograms = 1;
    engine->InitGL();
    engine->Start();
}

void RenderTest::TearDown() {
    if (HasFailure() && !frame.empty()) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
        // Parameterised test names contain '/', which would otherwise make the PNG path point into
        // subfolders.
        for (char& c : name)
            if (c == '/') c = '_';
        name = std::string(MORVANE_BUILD_DIR) + "/tests/" + name;  // beside the test logs, never the sources
        FIBITMAP* bmp = FreeImage_Allocate(kSize, kSize, 24);
        for (int y = 0; y < kSize; y++) {
            BYTE* row = FreeImage_GetScanLine(bmp, y);
            for (int x = 0; x < kSize; x++) {
                const uint8_t* p = &frame[(size_t(y) * kSize + x) * 4];
                row[3 * x + FI_RGBA_RED] = p[0];
                row[3 * x + FI_RGBA_GREEN] = p[1];
                row[3 * x + FI_RGBA_BLUE] = p[2];
            }
        }
        FreeImage_Save(FIF_PNG, bmp, name.c_str(), 0);
        FreeImage_Unload(bmp);
        std::printf("frame written to %s\n", name.c_str());
    }
    // The context is made current before the engine is destroyed, and the host is closed only
    // afterwards, so the engine goes down while its context still exists.
    if (host) host->MakeCurrent();
    engine.reset();
    CloseHost(host);
    host = nullptr;
    std::system(("rm -rf '" + tempDir + "'").c_str());
}

cLight* RenderTest::AddLight(float x, float y, float z) {
    int s = engine->NewLight(-1);
    cLight* l = engine->lights.Get(s);
    l->SetPosition(x, y, z);
    l->SetActive(1);
    return l;
}

int RenderTest::AddTexture(int w, int h, const std::vector<uint8_t>& rgba, bool linear) {
    // Slots are scanned from 1, so 0 is never handed out.
    int s = 1;
    while (s < kMaxTextures && engine->textures[s].used) s++;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    cTextureSlot& t = engine->textures[s];
    t.glName = name;
    t.used = 1;
    t.components = 4;
    t.width = int16_t(w);
    t.height = int16_t(h);
    std::snprintf(t.name, sizeof t.name, "test%d", s);
    return s;
}

int RenderTest::AddCubeMap(const Rgb faces[6]) {
    int s = 1;
    while (s < kMaxTextures && engine->textures[s].used) s++;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int f = 0; f < 6; f++) {
        // Each face is 4 x 4 texels of one colour, 64 bytes; a channel of 0.5 becomes
        // uint8_t(127.5) = 127.
        std::vector<uint8_t> px(4 * 4 * 4);
        for (int i = 0; i < 16; i++) {
            px[4 * i] = uint8_t(faces[f].r * 255);
            px[4 * i + 1] = uint8_t(faces[f].g * 255);
            px[4 * i + 2] = uint8_t(faces[f].b * 255);
            px[4 * i + 3] = 255;
        }
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     px.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    cTextureSlot& t = engine->textures[s];
    t.glName = name;
    t.used = 1;
    t.components = 4;
    std::snprintf(t.name, sizeof t.name, "cube%d", s);
    return s;
}

void RenderTest::Frame() {
    engine->lastFrameTime = 0;
    drawn = engine->RenderFrame();
    int w = 0, h = 0;
    // Cleared first so a frame from an earlier call never stands in for this one in Pixel or the
    // failure PNG.
    frame.clear();
    ASSERT_TRUE(host->ReadShownFrame(&frame, &w, &h));
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);
}

Rgb RenderTest::Pixel(int x, int y) const {
    const uint8_t* p = &frame[(size_t(y) * kSize + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

bool RenderTest::Project(const Vec3& world, float* wx, float* wy) const {
    // The point goes through the engine's camera matrix, read column-major with w taken as 1, then
    // through the projection matrix the last frame left in GL state. Clip coordinates are divided
    // by w and mapped from -1..1 to 0..kSize, so an NDC x of 0 gives 48.
    const float* m = engine->cameraMatrix;
    float proj[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    const float e[4] = {m[0] * world.x + m[4] * world.y + m[8] * world.z + m[12],
                        m[1] * world.x + m[5] * world.y + m[9] * world.z + m[13],
                        m[2] * world.x + m[6] * world.y + m[10] * world.z + m[14], 1};
    float c[4];
    for (int r = 0; r < 4; r++)
        c[r] = proj[r] * e[0] + proj[4 + r] * e[1] + proj[8 + r] * e[2] + proj[12 + r];
    if (c[3] <= 0) return false;
    *wx = (c[0] / c[3] * 0.5f + 0.5f) * kSize;
    *wy = (c[1] / c[3] * 0.5f + 0.5f) * kSize;
    return true;
}

int RenderTest::LitPixels() const {
    int n = 0;
    // Alpha is ignored: a pixel counts when any of R, G, B is non-zero.
    for (size_t i = 0; i < frame.size(); i += 4) n += (frame[i] | frame[i + 1] | frame[i + 2]) != 0;
    return n;
}

}  // namespace rendertest

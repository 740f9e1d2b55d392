// Frames through the capture on the scripted backend: the turn into the
// shared frame, strides and short frames, the upload read back from the
// texture on a headless context, the interval, the stop, and a textured quad
// of a texture effect showing the camera mirrored until the effect is deleted.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <vector>

#include "capture_support.h"
#include "effects/texgfx.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using capture::CodedFrame;
using capture::Deliver;
using capture::ScriptedScope;
using capture::SharedFrame;
using capture::Turned;

// Starts a 4 x 3 capture into `texture` on device "A".
void Start4x3(cVideoCapture& c, uint32_t texture = 0, float interval = 0) {
    ScriptedCaptureSetDevices({{"a", "A"}});
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(c.StartVideoCapture(texture, 4, 3, interval), 1);
    ::testing::internal::GetCapturedStdout();
}

TEST(CaptureFrames, AFrameLandsTurnedBy180Degrees) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    Start4x3(c);
    const std::vector<uint8_t> frame = CodedFrame(4, 3);
    Deliver(frame, 4, 3);
    uint32_t count = 0;
    const std::vector<uint8_t> shared = SharedFrame(c, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(shared, Turned(frame, 4, 3));
    // The camera's top-left pixel (bytes 0..3) is the last pixel in memory.
    EXPECT_EQ(std::vector<uint8_t>(shared.end() - 4, shared.end()), std::vector<uint8_t>({0, 1, 2, 3}));
}

TEST(CaptureFrames, APaddedStrideGivesTheSameImageAndAShortFrameIsDropped) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    Start4x3(c);
    const std::vector<uint8_t> tight = CodedFrame(4, 3, 0, 5);
    const std::vector<uint8_t> padded = CodedFrame(4, 3, 20, 5);
    ASSERT_EQ(padded.size(), 20u * 2 + 16);
    Deliver(padded, 4, 3, 20);
    EXPECT_EQ(SharedFrame(c), Turned(tight, 4, 3));

    // One byte short of its last row: dropped, the shared frame stays.
    std::vector<uint8_t> shortFrame = CodedFrame(4, 3, 0, 100);
    shortFrame.pop_back();
    Deliver(shortFrame, 4, 3);
    uint32_t count = 0;
    EXPECT_EQ(SharedFrame(c, &count), Turned(tight, 4, 3));
    EXPECT_EQ(count, 1u);
    // The delivered buffers were never written.
    EXPECT_EQ(padded, CodedFrame(4, 3, 20, 5));
}

TEST(CaptureFrames, AtMostOneFramePerInterval) {
    // Three frames queued at once: an hour apart only the first is kept, with no
    // interval all three are, the last one showing.
    const struct {
        float interval;
        int shownFirstByte;
        uint32_t count;
    } cases[] = {{3600, 0, 1}, {0, 100, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.interval);
        ScriptedScope scope;
        cVideoCapture& c = scope.capture;
        Start4x3(c, 0, k.interval);
        EXPECT_EQ(ScriptedCaptureState().lastInterval, k.interval);  // asked of the device too
        for (int i = 0; i < 3; i++)
            ScriptedCaptureQueue(CodedFrame(4, 3, 0, i * 50), 4, 3, 0, kCaptureARGB32);
        ASSERT_TRUE(ScriptedCaptureWaitDrained(5000));
        uint32_t count = 0;
        EXPECT_EQ(SharedFrame(c, &count), Turned(CodedFrame(4, 3, 0, k.shownFirstByte), 4, 3));
        EXPECT_EQ(count, k.count);
        EXPECT_EQ(ScriptedCaptureState().delivered, 3);
    }
    // A new interval applies to the running stream.
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    Start4x3(c, 0, 3600);
    Deliver(CodedFrame(4, 3), 4, 3);
    EXPECT_EQ(c.SetVideoFrameInterval(0), 1);
    EXPECT_EQ(ScriptedCaptureState().lastInterval, 0);
    Deliver(CodedFrame(4, 3, 0, 200), 4, 3);
    uint32_t count = 0;
    EXPECT_EQ(SharedFrame(c, &count), Turned(CodedFrame(4, 3, 0, 200), 4, 3));
    EXPECT_EQ(count, 2u);
}

TEST(CaptureFrames, AfterTheStopNoFrameArrives) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    Start4x3(c);
    Deliver(CodedFrame(4, 3), 4, 3);
    c.StopVideoCapture();
    EXPECT_TRUE(SharedFrame(c).empty());
    EXPECT_EQ(ScriptedCaptureState().openSources, 0);
    ScriptedCaptureQueue(CodedFrame(4, 3), 4, 3, 0, kCaptureARGB32);
    EXPECT_FALSE(ScriptedCaptureWaitDrained(60));  // nobody takes it
    EXPECT_EQ(ScriptedCaptureState().delivered, 1);
    EXPECT_TRUE(SharedFrame(c).empty());
}

// ---- upload ----------------------------------------------------------------------------

// A 4 x 3 RGBA texture filled with `fill`; the context is current.
GLuint Texture4x3(uint8_t fill) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const std::vector<uint8_t> pixels(4 * 3 * 4, fill);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return name;
}

std::vector<uint8_t> ReadTexture(GLuint name) {
    std::vector<uint8_t> rgba(4 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

TEST(CaptureUpload, TheTextureShowsTheCameraMirroredAndUpright) {
    TestBundle b;
    HeadlessEngine h(b, 16, 16, false);
    h.MakeCurrent();
    const GLuint texture = Texture4x3(0x55);
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    Start4x3(c, texture);

    // Before the first frame an upload changes nothing.
    c.UploadVideoFrame();
    EXPECT_EQ(ReadTexture(texture), std::vector<uint8_t>(48, 0x55));

    // Camera pixel (x, y), y from the top, is ARGB (255, 10x + 1, 10y + 2, 100 + x + y).
    std::vector<uint8_t> camera(4 * 3 * 4);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            uint8_t* p = &camera[size_t((y * 4 + x) * 4)];
            p[0] = 255;
            p[1] = uint8_t(10 * x + 1);
            p[2] = uint8_t(10 * y + 2);
            p[3] = uint8_t(100 + x + y);
        }
    Deliver(camera, 4, 3);
    c.UploadVideoFrame();
    GLint bound = 0, minFilter = 0, magFilter = 0, env = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(GLuint(bound), texture);  // left bound
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    EXPECT_EQ(env, GL_MODULATE);

    const std::vector<uint8_t> texels = ReadTexture(texture);
    // Texel (u, row), row 0 the bottom, shows camera pixel (3 - u, row): the top
    // row of the texture is the camera's top row, read right to left.
    for (int row = 0; row < 3; row++)
        for (int u = 0; u < 4; u++) {
            SCOPED_TRACE(testing::Message() << "texel " << u << ", row " << row);
            const int x = 3 - u, y = 2 - row;
            const uint8_t* t = &texels[size_t((row * 4 + u) * 4)];
            EXPECT_EQ(t[0], 10 * x + 1);
            EXPECT_EQ(t[1], 10 * y + 2);
            EXPECT_EQ(t[2], 100 + x + y);
            EXPECT_EQ(t[3], 255);
        }
    const uint8_t* topRight = &texels[size_t((2 * 4 + 3) * 4)];
    EXPECT_EQ(topRight[0], 1);  // camera (0, 0)
    EXPECT_EQ(topRight[1], 2);

    // After the stop the texture keeps what it has.
    c.StopVideoCapture();
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> grey(48, 0x33);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    c.UploadVideoFrame();
    EXPECT_EQ(ReadTexture(texture), grey);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- a texture effect in a scene -------------------------------------------------------

using Rgb = std::array<uint8_t, 3>;
const Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kWhite = {255, 255, 255};

// A 64 x 64 camera frame, top row first: red | green over blue | white.
std::vector<uint8_t> CameraQuarters() {
    std::vector<uint8_t> argb(64 * 64 * 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const Rgb& c = y < 32 ? (x < 32 ? kRed : kGreen) : (x < 32 ? kBlue : kWhite);
            uint8_t* p = &argb[size_t((y * 64 + x) * 4)];
            p[0] = 255;
            p[1] = c[0];
            p[2] = c[1];
            p[3] = c[2];
        }
    return argb;
}

TEST(CaptureScene, AQuadShowsTheCameraUntilItsEffectIsDeleted) {
    TestBundle b;
    HeadlessEngine h(b, 64, 64);
    cEngine* e = h.engine;
    e->SetClearColor(0, 0, 0, 1);
    e->ApplyFog();
    ScriptedScope scope(*e->videoCapture);
    cVideoCapture& c = scope.capture;
    ScriptedCaptureSetDevices({{"cam", "Camera"}});

    // A white quad at (0, 0, -10) whose base texture is a grey 64 x 64 slot.
    const int objectSlot = e->LoadObject("none");
    cObject* o = e->objects.Get(objectSlot);
    rendertest::BuildQuad(*o, 3);
    std::vector<uint8_t> grey(64 * 64 * 3, 128);
    const int slot = e->CreateTexture(grey.data(), 64, 64, GL_CLAMP, 3);
    ASSERT_GT(slot, 0);
    cFaceGroup& g = o->meshes[0].groups[0];
    for (int i = 0; i < 4; i++) g.diffuse[i] = 1;
    g.baseTexture = int16_t(slot);
    o->position = {0, 0, -10};
    o->UpdateMatrix();
    o->ComputeBounds();
    o->active = 1;
    o->dirty = 1;

    // Two effects on the quad; the second start takes the capture over.
    cTexgfx* keeper = e->texgfxs.Get(e->NewTexgfx(objectSlot));
    const int deletedSlot = e->NewTexgfx(objectSlot);
    cTexgfx* deleted = e->texgfxs.Get(deletedSlot);
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(deleted, nullptr);
    keeper->SetActive(1);
    deleted->SetActive(1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(keeper->StartVideoOnSlot(slot, 0), 1);
    EXPECT_EQ(deleted->StartVideo(objectSlot, 0, 0, 0, 0), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScriptedCaptureState().lastWidth, 64);

    Deliver(CameraQuarters(), 64, 64);
    h.Frames(1);
    Frame f = h.Read();
    // Upright and mirrored left to right.
    EXPECT_TRUE(PixelNear(f, 20, 44, {0, 255, 0, 255}, 2));
    EXPECT_TRUE(PixelNear(f, 44, 44, {255, 0, 0, 255}, 2));
    EXPECT_TRUE(PixelNear(f, 20, 20, {255, 255, 255, 255}, 2));
    EXPECT_TRUE(PixelNear(f, 44, 20, {0, 0, 255, 255}, 2));

    // Deleting either effect ends the capture for both.
    EXPECT_EQ(e->DeleteTexgfx(deletedSlot), 1);
    EXPECT_EQ(c.videoGrabber, nullptr);
    EXPECT_TRUE(SharedFrame(c).empty());
    EXPECT_EQ(keeper->video, 1);
    // The keeper's uploads now leave the texture as it is made.
    glBindTexture(GL_TEXTURE_2D, e->textures[slot].glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
    h.Frames(1);
    f = h.Read();
    EXPECT_TRUE(PixelNear(f, 20, 44, {128, 128, 128, 255}, 2));
    EXPECT_TRUE(PixelNear(f, 44, 20, {128, 128, 128, 255}, 2));
}

}  // namespace

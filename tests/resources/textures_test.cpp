// The texture table on a headless context: images by name drawn on a quad,
// the cache and the fallbacks, filter modes, cube maps, render textures,
// emboss pairs, sky faces, swaps, refusals and the screen grab.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/files.h"
#include "helpers.h"
#include "resources/image.h"
#include "shell/host.h"
#include "support/headless.h"

namespace {

using Colour = std::array<uint8_t, 4>;

// Quadrant colours as the picture shows them.
const Colour kTopLeft = {250, 10, 10, 255};
// The four quadrant colours differ from one another by at least 230 in some channel, so a texel
// sampled from the wrong quadrant fails every tolerance used below, the largest being 12.
const Colour kTopRight = {10, 250, 10, 255};
const Colour kBottomLeft = {10, 10, 250, 255};
const Colour kBottomRight = {240, 240, 20, 255};

// A size x size picture in four quadrants (FreeImage rows run bottom-up).
bool WriteQuadrants(const std::string& path, FREE_IMAGE_FORMAT format, int size) {
    // The bitmap is 24 bits a pixel, three bytes with no alpha, which is why the loads below
    // report 3 components.
    FIBITMAP* dib = FreeImage_Allocate(size, size, 24);
    for (int y = 0; y < size; ++y) {
        // FreeImage keeps scanline 0 at the bottom, so `y >= size / 2` is the top half as the
        // picture shows it. For size 64, rows 32 to 63 are the top and columns 0 to 31 are the
        // left.
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < size; ++x) {
            bool top = y >= size / 2, left = x < size / 2;
            const Colour& c = top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
            // FI_RGBA_RED, GREEN and BLUE give each channel's byte position within a pixel, so the
            // colours come out right whatever channel order FreeImage uses on this platform.
            row[x * 3 + FI_RGBA_RED] = c[0];
            row[x * 3 + FI_RGBA_GREEN] = c[1];
            row[x * 3 + FI_RGBA_BLUE] = c[2];
        }
    }
    // JPEG is saved at its best quality so that lossy error stays within the tolerance of 12 that
    // the photo cases allow; the other formats get flags 0.
    bool ok = FreeImage_Save(format, dib, path.c_str(), format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0);
    // The bitmap is freed whether or not the save succeeded; the result of the save is returned
    // afterwards.
    FreeImage_Unload(dib);
    return ok;
}

// Samples the centre of each quadrant, with the larger y as the top. For a width of 64, q is 16,
// so the probes sit at 16 and 48, well away from the middle where filtering blends neighbouring
// quadrants.
void ExpectQuadrants(const Frame& f, int tol) {
    int q = f.width / 4;
    EXPECT_TRUE(PixelNear(f, q, 3 * q, kTopLeft, tol));
    EXPECT_TRUE(PixelNear(f, 3 * q, 3 * q, kTopRight, tol));
    EXPECT_TRUE(PixelNear(f, q, q, kBottomLeft, tol));
    EXPECT_TRUE(PixelNear(f, 3 * q, q, kBottomRight, tol));
}

// Each test gets a fresh bundle, and FreeImage stays in scope for the whole test. Res gives a path
// in the bundle's resource directory, the place where the engine looks up images by name.
class TextureTest : public ::testing::Test {
protected:
    TestBundle bundle;
    cFreeImageScope freeImage;
    std::string Res(const std::string& name) const { return bundle.resourceDir + name; }
};

// Images by name: with and without extension, case fallback, cache, missing.
TEST_F(TextureTest, LoadsImagesByNameAndDrawsTheirTexels) {
    ASSERT_TRUE(WriteQuadrants(Res("quad.png"), FIF_PNG, 64));
    ASSERT_TRUE(WriteQuadrants(Res("photo.jpg"), FIF_JPEG, 64));
    ASSERT_TRUE(WriteQuadrants(Res("Upper.PNG"), FIF_PNG, 64));
    HeadlessEngine h(bundle, 64, 64);
    ASSERT_TRUE(h.engine);
    cEngine* e = h.engine;

    struct Case {
        const char* name;
        int tol;
    } cases[] = {{"quad", 2},       {"quad.png", 2}, {"photo", 12},
                 {"photo.jpg", 12}, {"upper", 2},    {"UPPER.png", 2}};
    // The cases cover an exact name, a name with its extension, a JPEG, and two case spellings
    // that reach Upper.PNG. JPEG cases get a tolerance of 12, PNG cases 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int slot = e->LoadTexture(c.name, GL_REPEAT);
        ASSERT_GT(slot, 0);
        // The slot records the name as asked, not the file name the lookup found.
        EXPECT_EQ(std::string(e->textures[slot].name), c.name);  // never with an added extension
        EXPECT_EQ(e->textures[slot].width, 64);
        EXPECT_EQ(e->textures[slot].components, 3);
        // A second load under the same name returns the cached slot even with another wrap mode,
        // so the wrap mode of the first load is the one that stays.
        EXPECT_EQ(e->LoadTexture(c.name, GL_CLAMP), slot);  // cached, whatever the wrap
        ExpectQuadrants(DrawSlot(e, slot, 64, 64), c.tol);
    }
    // The cache compares names by case: "quad" and "QUAD" both read quad.png, but they end up as
    // two separate slots.
    EXPECT_NE(e->LoadTexture("quad", GL_REPEAT), e->LoadTexture("QUAD", GL_REPEAT));  // two cache entries

    // A failed load answers 0 and leaves the next free slot where it was, so the slot it tried to
    // use is not lost.
    int before = e->FindFreeTextureSlot();
    EXPECT_EQ(e->LoadTexture("missing", GL_REPEAT), 0);
    EXPECT_EQ(e->FindFreeTextureSlot(), before);  // the slot taken stays free
    // Empty, null and over-long names (300 characters) are all refused with 0.
    EXPECT_EQ(e->LoadTexture("", GL_REPEAT), 0);
    EXPECT_EQ(e->LoadTexture(nullptr, GL_REPEAT), 0);
    EXPECT_EQ(e->LoadTexture(std::string(300, 'q').c_str(), GL_REPEAT), 0);
    // The suffix is appended to the base name: a 250-character base plus "_SPECULAR" is refused,
    // while "qu" plus "ad" reaches the cached "quad" slot.
    EXPECT_EQ(e->LoadTextureWithSuffix(std::string(250, 'q').c_str(), "_SPECULAR", GL_REPEAT), 0);
    EXPECT_EQ(e->LoadTextureWithSuffix("qu", "ad", GL_REPEAT), e->LoadTexture("quad", GL_REPEAT));
}

// The font sits in slot 0; nothing else is ever put there.
TEST_F(TextureTest, SlotZeroBelongsToTheFont) {
    ASSERT_TRUE(WriteQuadrants(Res("a.png"), FIF_PNG, 64));
    {
        // The bundle has no font files here, so fontLoaded stays 0 and slot 0 stays unused.
        HeadlessEngine h(bundle, 64, 64);  // no font files in the bundle
        cEngine* e = h.engine;
        EXPECT_EQ(e->fontLoaded, 0);
        int a = e->LoadTexture("a", GL_REPEAT);
        // The first image lands in slot 1 because slot 0 is kept for the font even while it is
        // empty, and 0 is also the failure answer.
        EXPECT_EQ(a, 1);  // not 0, the failure answer
        // CreateTexture with null pixels still takes a slot, the next one, 2.
        EXPECT_EQ(e->CreateTexture(nullptr, 4, 4, GL_CLAMP, 3), 2);
        e->LoadFont("font.jpg", "font.fnt");  // fails again: must not touch slot 1
        EXPECT_EQ(e->textures[a].used, 1);
        EXPECT_EQ(e->textures[0].used, 0);
        // Deleting slot 0 and swapping slot 0 with `a` are both ignored: slot `a` keeps the name
        // "a", as checked next.
        e->DeleteTexture(0);
        e->SwapTextures(0, a);
        EXPECT_EQ(std::string(e->textures[a].name), "a");
        // Render textures refuse slot 0, slot 255 and a negative slot, each with 0.
        EXPECT_EQ(e->CreateRenderTexture(0, 0), 0);
        EXPECT_EQ(e->CreateRenderTexture(255, 0), 0);
        EXPECT_EQ(e->CreateRenderTexture(-3, 0), 0);
    }
    // A font image makes slot 0 the font; a texture named like it is another slot.
    ASSERT_TRUE(WriteQuadrants(Res("font.jpg"), FIF_JPEG, 64));
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    EXPECT_EQ(e->fontLoaded, 1);
    EXPECT_EQ(e->fontTexture, 0);
    EXPECT_EQ(e->textures[0].used, 1);
    EXPECT_EQ(std::string(e->textures[0].name), "font.jpg");
    // Loading the font's file name as an ordinary texture answers a slot above 0 and leaves slot 0
    // as the font.
    EXPECT_GT(e->LoadTexture("font.jpg", GL_REPEAT), 0);
    int a = e->LoadTexture("a", GL_REPEAT);
    // Reloading the font keeps fontTexture at 0 and leaves slot `a` in use.
    e->LoadFont("font.jpg", "font.fnt");  // replaces the font in place
    EXPECT_EQ(e->fontTexture, 0);
    EXPECT_EQ(e->textures[a].used, 1);
    // Cleanup frees the font and clears slot 0, yet `a` is still found under its name afterwards.
    e->Cleanup();
    EXPECT_EQ(e->fontLoaded, 0);
    EXPECT_EQ(e->textures[0].used, 0);
    EXPECT_EQ(e->LoadTexture("a", GL_REPEAT), a);  // loaded by name, still found
}

// The filter modes set the GL parameters of their row.
TEST_F(TextureTest, FilterModesSetTheirParameters) {
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    ASSERT_TRUE(e->HasExtension("GL_EXT_texture_filter_anisotropic"));
    // The modes that use anisotropy read this level, which is why modes 4 and 6 expect 8.0.
    e->anisotropyLevel = 8;
    // The pixels are all zero because only the texture parameters are checked, not the texel
    // colours.
    const uint8_t pixels[16 * 16 * 3] = {};
    struct Case {
        int mode;
        GLint minFilter, magFilter;
        float anisotropy;
        bool mipmaps;
    } cases[] = {
        {0, GL_NEAREST, GL_NEAREST, 1.0f, false},
        {1, GL_LINEAR, GL_LINEAR, 1.0f, false},
        {2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 1.0f, true},
        {3, GL_LINEAR, GL_LINEAR, 2.0f, false},
        {4, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 8.0f, true},
        {5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1.0f, true},
        {6, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 8.0f, true},
    };
    // Each mode sets the min and mag filters and the anisotropy, and decides whether mipmaps
    // exist. A 16-wide mipmapped texture has a level 1 that is 8 wide; without mipmaps, level 1
    // reads back a width of 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is set before CreateTexture because the upload reads the current mode.
        e->SetTextureFilter(c.mode);
        int slot = e->CreateTexture(pixels, 16, 16, GL_CLAMP_TO_EDGE, 3);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(e->textureFilter, c.mode);
        glBindTexture(GL_TEXTURE_2D, e->textures[slot].glName);
        GLint minFilter = 0, magFilter = 0, levelWidth = 0, env = 0;
        GLfloat anisotropy = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelWidth);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(minFilter, c.minFilter);
        EXPECT_EQ(magFilter, c.magFilter);
        EXPECT_FLOAT_EQ(anisotropy, c.anisotropy);
        EXPECT_EQ(levelWidth, c.mipmaps ? 8 : 0);
        EXPECT_EQ(env, GL_MODULATE);
        // Each texture is deleted so the next case reuses the slot.
        e->DeleteTexture(slot);
    }
    // The upload brings the mode into line with the switches and stores it.
    struct Reconcile {
        // Each row gives a starting mode, the anisotropy and trilinear switches, and the mode the
        // upload stores back. For example, mode 2 with anisotropy on becomes 4; mode 6 with
        // anisotropy off becomes 5; trilinear on turns 0 into 6 and 2 into 5.
        int mode, anisotropy, trilinear, want;
    } rows[] = {{2, 1, 0, 4}, {1, 1, 0, 3}, {5, 1, 0, 6}, {6, 0, 0, 5},
                {3, 0, 0, 1}, {0, 1, 1, 6}, {2, 0, 1, 5}};
    for (const Reconcile& r : rows) {
        e->textureFilter = r.mode;
        e->anisotropy = static_cast<uint8_t>(r.anisotropy);
        e->trilinear = static_cast<uint8_t>(r.trilinear);
        int slot = e->CreateTexture(pixels, 16, 16, GL_CLAMP, 3);
        EXPECT_EQ(e->textureFilter, r.want) << r.mode;
        e->DeleteTexture(slot);
    }
    // Neither the parameter queries nor the uploads leave a GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The size limit squares the image, or keeps its aspect when negative.
TEST_F(TextureTest, SizeLimitRescales) {
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    std::vector<uint8_t> pixels(1024 * 256 * 3, 77);
    // A positive limit squares the image: 1024 x 256 under 512 becomes 512 x 512.
    e->maxTextureSize = 512;
    int a = e->CreateTexture(pixels.data(), 1024, 256, GL_CLAMP, 3);
    EXPECT_EQ(e->textures[a].width, 512);
    EXPECT_EQ(e->textures[a].height, 512);
    // A negative limit keeps the aspect: 1024 x 256 is halved to 512 x 128.
    e->maxTextureSize = -512;
    e->SetTextureFilter(2);
    int b = e->CreateTexture(pixels.data(), 1024, 256, GL_CLAMP, 3);
    EXPECT_EQ(e->textures[b].width, 512);
    EXPECT_EQ(e->textures[b].height, 128);
    e->maxTextureSize = 0;
}

// Memory, render and normal-map textures.
TEST_F(TextureTest, MadeTextures) {
    HeadlessEngine h(bundle, 100, 50);
    cEngine* e = h.engine;
    uint8_t rgb[4 * 4 * 3];
    // The bytes are 0 to 47, so every byte of the buffer is distinct.
    for (size_t i = 0; i < sizeof rgb; ++i) rgb[i] = static_cast<uint8_t>(i);
    int slot = e->CreateTexture(rgb, 4, 4, GL_CLAMP, 3);
    ASSERT_GT(slot, 0);
    // A texture made from memory is named "BUF" plus its slot number, so slot 1 gives "BUF1".
    EXPECT_EQ(std::string(e->textures[slot].name), "BUF" + std::to_string(slot));
    int filter = e->textureFilter;
    // The render texture reuses the given slot and answers 1. Its 64 x 64 size comes from the
    // window's smaller side, 50, not from 100, and the filter mode is left unchanged.
    ASSERT_EQ(e->CreateRenderTexture(slot, 0), 1);
    EXPECT_EQ(e->textures[slot].width, 64);  // 50 is the smaller side
    EXPECT_EQ(e->textures[slot].height, 64);
    EXPECT_EQ(e->textures[slot].components, 3);
    EXPECT_EQ(e->textureFilter, filter);
    glBindTexture(GL_TEXTURE_2D, e->textures[slot].glName);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 64);

    // With cube flag 1 the same slot becomes a cube map, checked here on its negative Z face.
    ASSERT_EQ(e->CreateRenderTexture(slot, 1), 1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, e->textures[slot].glName);
    GLint face = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &face);
    EXPECT_EQ(face, 64);

    // CreateMemoryTexture names its slot "memory" and refuses null pixels and a count of 2
    // components, both of which answer 0.
    int memory = e->CreateMemoryTexture(rgb, 4, 4, GL_CLAMP, 3);
    EXPECT_EQ(std::string(e->textures[memory].name), "memory");
    EXPECT_EQ(e->CreateMemoryTexture(nullptr, 4, 4, GL_CLAMP, 3), 0);
    EXPECT_EQ(e->CreateMemoryTexture(rgb, 4, 4, GL_CLAMP, 2), 0);
    // Two components are luminance and alpha: the upload reads 2 bytes a pixel.
    const uint8_t la[2 * 2 * 2] = {200, 255, 200, 255, 200, 255, 200, 255};
    // Read back as RGBA, luminance 200 fills the red channel and alpha stays 255, which shows the
    // upload read 2 bytes a pixel.
    int grey = e->CreateTexture(la, 2, 2, GL_CLAMP, 2);
    ASSERT_GT(grey, 0);
    glBindTexture(GL_TEXTURE_2D, e->textures[grey].glName);
    uint8_t texels[2 * 2 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texels[4 * i], 200);
        EXPECT_EQ(texels[4 * i + 3], 255);
    }
    // Normal maps accept 3 components and refuse 1.
    EXPECT_GT(e->CreateNormalMapTexture(rgb, 4, 4, 3), 0);
    EXPECT_EQ(e->CreateNormalMapTexture(rgb, 4, 4, 1), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A cube map of six faces; a missing face leaves the slot free.
TEST_F(TextureTest, CubeMaps) {
    // The suffixes run in GL cube face order: right, left, top, bottom, back and front map to
    // positive X, negative X, positive Y, negative Y, positive Z and negative Z. The loop at the
    // end relies on this order.
    const char* faces[] = {"_right", "_left", "_top", "_bottom", "_back", "_front"};
    for (int i = 0; i < 6; ++i) {
        // The red channel names the face: 30, 70, 110, 150, 190 and 230 for i from 0 to 5.
        uint8_t v = static_cast<uint8_t>(30 + i * 40);
        ASSERT_TRUE(WriteSolidImage(Res(std::string("CUBEMAP") + faces[i] + ".png"), FIF_PNG, 64, 64,
                                    {v, static_cast<uint8_t>(255 - v), 9, 255}));
        // The "part" set gets no _front image, so loading it must fail.
        if (i < 5) {
            ASSERT_TRUE(WriteSolidImage(Res(std::string("part") + faces[i] + ".png"), FIF_PNG, 64, 64,
                                        {v, v, v, 255}));
        }
    }
    // The front face is rewritten at 128 x 128 in its same red, 230, so the last face has a
    // different size from the others.
    ASSERT_TRUE(WriteSolidImage(Res("CUBEMAP_front.png"), FIF_PNG, 128, 128, {230, 25, 9, 255}));
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    int filter = e->textureFilter;
    // With flag 1 the cube map is also recorded as envCubeMap.
    int slot = e->LoadCubeMap("CUBEMAP", 1);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(e->envCubeMap, slot);
    EXPECT_EQ(std::string(e->textures[slot].name), "CUBEMAP" + std::to_string(slot));
    // The slot records the width of the last face loaded, which is 128.
    EXPECT_EQ(e->textures[slot].width, 128);  // the last face's size
    EXPECT_EQ(e->textureFilter, filter);
    glBindTexture(GL_TEXTURE_CUBE_MAP, e->textures[slot].glName);
    for (int i = 0; i < 6; ++i) {
        uint8_t texel[4];
        // The buffer is sized for the largest face, 128 x 128 RGBA, so a 64-square face fits in it
        // too.
        std::vector<uint8_t> level(128 * 128 * 4);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        std::memcpy(texel, level.data(), 4);
        EXPECT_EQ(texel[0], i < 5 ? 30 + i * 40 : 230) << faces[i];
    }

    // A failed cube map keeps the free slot where it was and leaves the filter mode unchanged.
    int free = e->FindFreeTextureSlot();
    EXPECT_EQ(e->LoadCubeMap("part", 0), 0);
    EXPECT_EQ(e->FindFreeTextureSlot(), free);
    EXPECT_EQ(e->textureFilter, filter);
    EXPECT_EQ(e->LoadCubeMap(std::string(250, 'c').c_str(), 0), 0);
    // With envMaps off, even a complete set of faces is refused.
    e->envMaps = 0;
    EXPECT_EQ(e->LoadCubeMap("CUBEMAP", 0), 0);
    e->envMaps = 1;
    // Cleanup also resets envCubeMap to 0.
    e->Cleanup();
    EXPECT_EQ(e->envCubeMap, 0);
}

// Emboss pairs: half-intensity image and inverse; the cache checks the partner.
TEST_F(TextureTest, EmbossPairs) {
    ASSERT_TRUE(WriteSolidImage(Res("stone_BUMP.png"), FIF_PNG, 64, 64, {200, 100, 0, 255}));
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    // The call answers the first slot j; slot j + 1 carries the name, and both slots hold 1
    // component.
    int j = e->LoadEmbossTextures("stone_BUMP");
    ASSERT_GT(j, 0);
    EXPECT_EQ(std::string(e->textures[j + 1].name), "stone_BUMP");
    EXPECT_EQ(e->textures[j].components, 1);
    EXPECT_EQ(e->textures[j + 1].components, 1);
    EXPECT_EQ(e->LoadEmbossTextures("stone_BUMP"), j);
    GLfloat scale = 0;
    // The load leaves the red pixel-transfer scale at 1.
    glGetFloatv(GL_RED_SCALE, &scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    Frame f = DrawSlot(e, j, 64, 64);
    // The first slot holds half intensity: 200 becomes 100, 100 becomes 50, and blue stays 0.
    EXPECT_TRUE(PixelNear(f, 32, 32, {100, 50, 0, 255}, 1));
    f = DrawSlot(e, j + 1, 64, 64);
    // The second slot holds 127 minus the half values: 127 - 100 = 27, 127 - 50 = 77, 127 - 0 =
    // 127.
    EXPECT_TRUE(PixelNear(f, 32, 32, {27, 77, 127, 255}, 1));

    // The partner is gone: the cached first slot is no pair any more.
    e->DeleteTexture(j + 1);
    // With the partner deleted, the cache no longer answers j, and a new pair is made in other
    // slots.
    int again = e->LoadEmbossTextures("stone_BUMP");
    EXPECT_GT(again, 0);
    EXPECT_NE(again, j);
    EXPECT_EQ(e->LoadEmbossTextures("nothing_BUMP"), 0);
}

// Sky faces land in six recorded slots, holes in the table or not.
TEST_F(TextureTest, SkyFacesAreSixRecordedSlots) {
    // The suffix order is the index order of the faces array and of skyFaces.
    const char* suffixes[] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(WriteSolidImage(Res(std::string("sky") + suffixes[i] + ".png"), FIF_PNG, 64, 64,
                                    {static_cast<uint8_t>(i * 40), 0, 0, 255}));
    ASSERT_TRUE(WriteSolidImage(Res("filler.png"), FIF_PNG, 64, 64, {1, 2, 3, 255}));
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    const uint8_t px[12] = {};
    // Four 2 x 2 textures are made, and the first and third are deleted, so two holes lie before
    // the end of the table.
    int a = e->CreateTexture(px, 2, 2, GL_CLAMP, 3);
    e->CreateTexture(px, 2, 2, GL_CLAMP, 3);
    int c = e->CreateTexture(px, 2, 2, GL_CLAMP, 3);
    e->CreateTexture(px, 2, 2, GL_CLAMP, 3);
    e->DeleteTexture(a);
    e->DeleteTexture(c);  // two holes
    int16_t faces[6] = {};
    int top = e->LoadSkyTextures("sky", faces);
    // The answer is the top face's slot, and the top face fills the first hole.
    EXPECT_EQ(top, a);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(suffixes[i]);
        ASSERT_GT(faces[i], 0);
        EXPECT_EQ(e->skyFaces[i], faces[i]);
        EXPECT_EQ(std::string(e->textures[faces[i]].name), std::string("sky") + suffixes[i]);
    }
    // The faces take slots by free-slot search, so callers cannot rely on the faces being
    // consecutive.
    EXPECT_NE(faces[1] + 1, faces[2]);  // not consecutive after the holes
    // A sky with no images answers 0; this call uses the one-argument form.
    EXPECT_EQ(e->LoadSkyTextures("nosky"), 0);
}

// SwapTextures exchanges names and component counts only.
TEST_F(TextureTest, SwapExchangesNames) {
    ASSERT_TRUE(WriteSolidImage(Res("red.png"), FIF_PNG, 64, 64, {250, 0, 0, 255}));
    ASSERT_TRUE(WritePatternImage(Res("rgba.png"), FIF_PNG, 64, 64, 4));
    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    int red = e->LoadTexture("red", GL_REPEAT);
    int rgba = e->LoadTexture("rgba", GL_REPEAT);
    GLuint redName = e->textures[red].glName;
    // The swap exchanges names and component counts but not the GL textures. "red" is then found
    // at the rgba slot, while the red slot still draws red yet reports 4 components.
    e->SwapTextures(red, rgba);
    EXPECT_EQ(e->LoadTexture("red", GL_REPEAT), rgba);
    EXPECT_EQ(e->textures[red].components, 4);
    EXPECT_EQ(e->textures[red].glName, redName);
    EXPECT_TRUE(PixelNear(DrawSlot(e, red, 64, 64), 10, 10, {250, 0, 0, 255}, 1));
    // Swaps involving an unused slot, a negative slot or slot 255 are ignored, so the red slot
    // keeps the name "rgba".
    e->SwapTextures(red, 254);  // unused
    e->SwapTextures(-1, red);
    e->SwapTextures(red, 255);
    EXPECT_EQ(std::string(e->textures[red].name), "rgba");
}

// Shows a frame of one colour with a red 10 x 5 corner at the bottom left.
void ShowTwoColours(HeadlessEngine& h, int width, int height) {
    // The scissor limits the second clear to 10 x 5 at the bottom left. It is switched off again
    // so that later clears cover the whole frame.
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 5);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Swap shows the frame, and both Read and the grab work from the shown frame.
    h.host->Swap();
}

// "desktop.tga" holds the shown frame, 32 bits, byte by byte; a link planted
// in its place is replaced, never written through.
TEST_F(TextureTest, GrabWritesTheShownFrame) {
    HeadlessEngine h(bundle, 40, 24);
    cEngine* e = h.engine;
    ShowTwoColours(h, 40, 24);
    Frame shown = h.Read();
    // appDir ends in a separator, so the file lands beside the bundle.
    std::string path = std::string(e->appDir) + "desktop.tga";
    EXPECT_EQ(path, bundle.root.path + "/desktop.tga");
    TempDir outside;
    const std::string secret = outside.path + "/notes.txt";
    ASSERT_TRUE(WriteFile(secret.c_str(), "mine", 4));
    // A link pointing outside the bundle is planted at the output path. The grab must replace the
    // link, so the linked file keeps "mine" and lstat finds a regular file.
    ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
    ASSERT_EQ(e->GrabDesktop(), 1);
    EXPECT_EQ(ReadWholeFile(secret), "mine");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The file is an 18-byte TGA header plus 4 bytes a pixel: 18 + 40 * 24 * 4 = 3858.
    ASSERT_EQ(bytes.size(), 18u + 40 * 24 * 4);
    // Image type 2 is uncompressed true colour. The width 40 and height 24 sit little-endian at
    // bytes 12 and 14, 32 bits a pixel at byte 16, and the descriptor at byte 17 is 0.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 24, 0, 32, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 18), 0);
    // Pixels are stored BGRA in the same row order as the read frame, so each pixel is compared
    // with its red and blue bytes swapped.
    for (size_t i = 0; i < 40 * 24; ++i) {
        const uint8_t* p = &bytes[18 + i * 4];
        const uint8_t* s = &shown.rgba[i * 4];
        ASSERT_TRUE(p[0] == s[2] && p[1] == s[1] && p[2] == s[0] && p[3] == s[3]) << "pixel " << i;
    }
    // The first stored pixel is the bottom-left one, which is red: byte 2, red, is 255 and byte 0,
    // blue, is 0.
    EXPECT_EQ(bytes[18 + 2], 255);  // bottom-left is red: blue, green, red
    EXPECT_EQ(bytes[18 + 0], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A screenshot is the shown frame as PNG (exact) or JPEG (close); other kinds write nothing.
TEST_F(TextureTest, ScreenshotWritesTheShownFrameAsPngOrJpeg) {
    HeadlessEngine h(bundle, 30, 20);
    cEngine* e = h.engine;
    ShowTwoColours(h, 30, 20);
    Frame shown = h.Read();

    const std::string png = bundle.root.path + "/shot.png", jpg = bundle.root.path + "/shot.jpg";
    // Kind 2 writes PNG and kind 1 writes JPEG; kinds 3 and 0 are refused below.
    ASSERT_EQ(SaveScreenshot(e, 2, png.c_str()), 1);
    ASSERT_EQ(SaveScreenshot(e, 1, jpg.c_str()), 1);
    Frame read;
    ASSERT_TRUE(ReadImageFile(png, &read));
    ASSERT_EQ(read.width, 30);
    ASSERT_EQ(read.height, 20);
    // The PNG must match the shown frame exactly in red, green and blue, pixel by pixel.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(read.At(x, y)[c], shown.At(x, y)[c]) << x << "," << y;
    ASSERT_TRUE(ReadImageFile(jpg, &read));
    ASSERT_EQ(read.width, 30);
    // Pixel (2, 1) lies inside the 10 x 5 red corner; the tolerance of 12 absorbs JPEG loss.
    EXPECT_NEAR(read.At(2, 1)[0], 255, 12);  // red corner, bottom left
    EXPECT_NEAR(read.At(2, 1)[2], 0, 12);
    // Pixel (25, 15) is background, with blue near 0.6 x 255, about 153.
    EXPECT_NEAR(read.At(25, 15)[2], shown.At(25, 15)[2], 12);

    const std::string other = bundle.root.path + "/shot.bmp";
    EXPECT_EQ(SaveScreenshot(e, 3, other.c_str()), 0);
    EXPECT_EQ(SaveScreenshot(e, 0, other.c_str()), 0);
    // A refused kind leaves no file behind.
    EXPECT_TRUE(ReadBytes(other).empty());
    // A null engine and a directory that does not exist both answer 0.
    EXPECT_EQ(SaveScreenshot(nullptr, 2, png.c_str()), 0);
    EXPECT_EQ(SaveScreenshot(e, 2, (bundle.root.path + "/no/such/dir.png").c_str()), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The reader flag reaches the image reader: an odd width is kept, not widened.
TEST_F(TextureTest, PlatformReaderFlagKeepsTheImageSize) {
    ASSERT_TRUE(WritePatternImage(Res("odd.png"), FIF_PNG, 5, 3, 3));
    HeadlessEngine h(bundle, 16, 16);
    cEngine* e = h.engine;
    // Without the flag the odd width 5 is widened to 8.
    const int plain = e->LoadTexture("odd", GL_REPEAT);
    ASSERT_GT(plain, 0);
    EXPECT_EQ(e->textures[plain].width, 8);
    e->DeleteTexture(plain);
    // Passing the reader flag, the fourth argument, keeps the width at 5.
    const int kept = e->LoadTexture("odd.png", GL_REPEAT, 0, 1);
    ASSERT_GT(kept, 0);
    EXPECT_EQ(e->textures[kept].width, 5);
    // A name with no file still answers 0 with the flag set.
    EXPECT_EQ(e->LoadTexture("x", GL_REPEAT, 0, 1), 0);
}

}  // namespace

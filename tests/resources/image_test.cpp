// Image reader and TGA writer: layouts, widening, conversions, name fallbacks
// and the TGA bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "helpers.h"
#include "resources/image.h"

namespace {

// Exercises the image reader and the TGA writer by making small files in a per-test temporary
// directory, either with FreeImage or with the shared helpers, and reading them back. Each reads
// goes through Load or through LoadByName, which calls LoadImageFile with a path buffer that the
// reader may rewrite, then copies the name it settled on back into the caller's string. The checks
// cover row widening to multiples of 4 bytes, bottom-up red-first byte order, conversion of
// palette and 16-bit images, the extension and letter-case fallbacks, exact TGA bytes and
// failures, and the platform reader that the last LoadImageFile flag selects.
Loaded LoadByName(std::string& path) {
    Loaded l;
    // The buffer has the reader's fixed size because LoadImageFile writes back the name it
    // actually opened; snprintf cuts a longer path to fit.
    char buffer[kImagePathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    l.pixels.reset(LoadImageFile(nullptr, buffer, sizeof buffer, &l.width, &l.height, &l.bpp));
    // Copying back lets callers see which file was read, e.g. "both" comes back ending in
    // "both.jpg".
    path = buffer;
    return l;
}

// Each test gets its own FreeImage scope and temporary directory, built in member order before the
// test body and torn down after it.
class ImageTest : public ::testing::Test {
protected:
    cFreeImageScope freeImage;
    cTempDir dir;
};

// Sizes and layouts: rows of a multiple of 4 bytes, narrow ones widened.
TEST_F(ImageTest, KeepsOrWidensRows) {
    struct Case {
        int width, height, bpp;
        // The smallest width at or above width whose row of width * bpp bytes divides by 4: 101
        // pixels of 3 bytes make 303 bytes, so the width grows to 104 (312 bytes); 30 grey pixels
        // grow to 32; 4-byte pixels never grow.
        int wantWidth;
    } cases[] = {
        {100, 20, 3, 100}, {101, 20, 3, 104}, {33, 7, 4, 33}, {30, 5, 1, 32},
        {32, 32, 3, 32},   {256, 32, 3, 256}, {1, 1, 3, 4},   {3, 3, 1, 4},
    };
    for (const Case& c : cases) {
        std::string path = dir.File("img" + std::to_string(c.width) + "_" + std::to_string(c.bpp) + ".png");
        ASSERT_TRUE(WritePatternImage(path, FIF_PNG, c.width, c.height, c.bpp));
        Loaded l = Load(path);
        ASSERT_TRUE(l.pixels) << path;
        EXPECT_EQ(l.width, c.wantWidth) << path;
        EXPECT_EQ(l.height, c.height) << path;
        EXPECT_EQ(l.bpp, c.bpp) << path;
        // The invariant every row keeps, whatever the source width.
        EXPECT_EQ(l.width * l.bpp % 4, 0) << path;
    }
}

// Bottom row first, red first: byte 0 is the red of the bottom-left pixel.
TEST_F(ImageTest, BufferIsBottomUpRgbAndRgba) {
    for (int bpp : {3, 4}) {
        std::string path = dir.File("order" + std::to_string(bpp) + ".png");
        ASSERT_TRUE(WritePatternImage(path, FIF_PNG, 4, 3, bpp));
        Loaded l = Load(path);
        ASSERT_TRUE(l.pixels);
        ASSERT_EQ(l.bpp, bpp);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Rows are 4 pixels wide, so 4 * bpp is already a multiple of 4 and no padding
                // enters the offset; y = 0 is the bottom row.
                const unsigned char* p = l.pixels.get() + (y * 4 + x) * bpp;
                Rgba want = PatternPixel(x, y);
                EXPECT_EQ(p[0], want.r) << x << "," << y;
                EXPECT_EQ(p[1], want.g);
                EXPECT_EQ(p[2], want.b);
                if (bpp == 4) {
                    EXPECT_EQ(p[3], want.a);
                }
            }
        }
    }
}

// Palettised and 16-bit images arrive as RGB or grey with their real colours.
TEST_F(ImageTest, ConvertsPalettesAndDeepImages) {
    // 4-bit palette image with two colours.
    FIBITMAP* pal = FreeImage_Allocate(8, 4, 4);
    RGBQUAD* palette = FreeImage_GetPalette(pal);
    palette[0] = {10, 20, 200, 0};  // blue, green, red order: red 200
    palette[1] = {250, 5, 7, 0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            BYTE index = static_cast<BYTE>(x & 1);
            FreeImage_SetPixelIndex(pal, x, y, &index);
        }
    std::string palPath = dir.File("pal.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, pal, palPath.c_str(), 0));
    FreeImage_Unload(pal);
    Loaded p = Load(palPath);
    ASSERT_TRUE(p.pixels);
    ASSERT_EQ(p.bpp, 3);
    EXPECT_EQ(p.width, 8);
    // Pixel 0 uses palette entry 0, so red 200, green 20, blue 10 in RGB order.
    EXPECT_EQ(p.pixels.get()[0], 200);
    EXPECT_EQ(p.pixels.get()[1], 20);
    EXPECT_EQ(p.pixels.get()[2], 10);
    // Bytes 3 to 5 are pixel 1, palette entry 1: red 7, blue 250.
    EXPECT_EQ(p.pixels.get()[3], 7);
    EXPECT_EQ(p.pixels.get()[5], 250);

    // 48-bit RGB becomes 24-bit.
    FIBITMAP* deep = FreeImage_AllocateT(FIT_RGB16, 4, 2);
    for (int y = 0; y < 2; ++y) {
        // FIRGB16 is red, green, blue; each 16-bit channel keeps only its high byte, 0xFF00 giving
        // 0xFF and 0x8000 giving 0x80.
        FIRGB16* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(deep, y));
        for (int x = 0; x < 4; ++x)
            row[x] = {static_cast<WORD>(0xFF00), static_cast<WORD>(0x8000), static_cast<WORD>(0x0000)};
    }
    std::string deepPath = dir.File("deep.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, deep, deepPath.c_str(), 0));
    FreeImage_Unload(deep);
    Loaded d = Load(deepPath);
    ASSERT_TRUE(d.pixels);
    ASSERT_EQ(d.bpp, 3);
    EXPECT_EQ(d.pixels.get()[0], 0xFF);
    EXPECT_EQ(d.pixels.get()[1], 0x80);
    EXPECT_EQ(d.pixels.get()[2], 0x00);

    // 16-bit grey becomes 8-bit by its high byte, flat or not.
    for (WORD level : {WORD(0x8000), WORD(0x80FF), WORD(0x0100)}) {
        FIBITMAP* grey16 = FreeImage_AllocateT(FIT_UINT16, 4, 2);
        for (int y = 0; y < 2; ++y) {
            WORD* row = reinterpret_cast<WORD*>(FreeImage_GetScanLine(grey16, y));
            // The last pixel takes the complement, so the image is never flat: for level 0x80FF it
            // holds 0x7F00, read as 0x7F, and pixel 0 reads 0x80, not a rounded 0x81.
            for (int x = 0; x < 4; ++x) row[x] = x == 3 ? WORD(0xFFFF) - level : level;
        }
        std::string greyPath = dir.File("grey16.png");
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, grey16, greyPath.c_str(), 0));
        FreeImage_Unload(grey16);
        Loaded g = Load(greyPath);
        ASSERT_TRUE(g.pixels);
        ASSERT_EQ(g.bpp, 1);
        EXPECT_EQ(g.pixels.get()[0], level >> 8) << level;
        EXPECT_EQ(g.pixels.get()[3], (0xFFFF - level) >> 8) << level;
    }

    // 1-bit black and white becomes grey.
    FIBITMAP* mono = FreeImage_Allocate(16, 2, 1);
    RGBQUAD* two = FreeImage_GetPalette(mono);
    two[0] = {0, 0, 0, 0};
    two[1] = {255, 255, 255, 0};
    BYTE one = 1;
    // Only pixel (1, 0) is white; every other index stays 0, black.
    FreeImage_SetPixelIndex(mono, 1, 0, &one);
    std::string monoPath = dir.File("mono.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, mono, monoPath.c_str(), 0));
    FreeImage_Unload(mono);
    Loaded m = Load(monoPath);
    ASSERT_TRUE(m.pixels);
    ASSERT_EQ(m.bpp, 1);
    EXPECT_EQ(m.pixels.get()[0], 0);
    EXPECT_EQ(m.pixels.get()[1], 255);
}

// Files FreeImage cannot read answer none.
TEST_F(ImageTest, RefusesWhatIsNotAnImage) {
    std::string png = dir.File("whole.png");
    ASSERT_TRUE(WritePatternImage(png, FIF_PNG, 64, 64, 3));
    std::vector<uint8_t> bytes = ReadBytes(png);
    // The 20-byte prefix must be shorter than the whole file to be a cut one.
    ASSERT_GT(bytes.size(), 40u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.png", {}},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}},
        {"noext", {'h', 'e', 'l', 'l', 'o'}},
        {"header.png", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
    };
    for (const Case& c : cases) {
        std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        Loaded l = Load(path);
        EXPECT_FALSE(l.pixels) << c.name;
        EXPECT_EQ(l.width, 0);
    }
    EXPECT_FALSE(Load(dir.File("missing.png")).pixels);
    // A 300-character name with no such file behind it.
    EXPECT_FALSE(Load(std::string(300, 'a')).pixels);
}

// The name, then "jpg", then "png", then the same under another letter case.
TEST_F(ImageTest, FindsImagesByName) {
    ASSERT_TRUE(WriteSolidImage(dir.File("both.jpg"), FIF_JPEG, 64, 64, {250, 0, 0, 255}));
    ASSERT_TRUE(WriteSolidImage(dir.File("both.png"), FIF_PNG, 64, 64, {0, 250, 0, 255}));
    ASSERT_TRUE(WriteSolidImage(dir.File("onlypng.png"), FIF_PNG, 64, 64, {0, 0, 250, 255}));
    ASSERT_TRUE(WriteSolidImage(dir.File("bare"), FIF_PNG, 64, 64, {9, 9, 9, 255}));
    // Each file has its own colour, so the red channel read shows which one was chosen.
    ASSERT_TRUE(WriteSolidImage(dir.File("Mixed.PNG"), FIF_PNG, 64, 64, {7, 70, 140, 255}));

    struct Case {
        const char* name;
        const char* readFile;
        uint8_t red;
    } cases[] = {
        {"both", "both.jpg", 250},   {"onlypng", "onlypng.png", 0}, {"bare", "bare", 9},
        {"both.png", "both.png", 0}, {"mixed", "Mixed.PNG", 7},     {"MIXED.png", "Mixed.PNG", 7},
    };
    for (const Case& c : cases) {
        std::string path = dir.File(c.name);
        Loaded l = LoadByName(path);
        ASSERT_TRUE(l.pixels) << c.name;
        EXPECT_EQ(path, dir.File(c.readFile)) << c.name;
        // The tolerance covers JPEG moving 250 a little.
        EXPECT_NEAR(l.pixels.get()[0], c.red, 3) << c.name;
    }
    std::string missing = dir.File("nothing");
    EXPECT_FALSE(LoadByName(missing).pixels);
    // After a failed search the buffer holds the last name tried, the one with ".png".
    EXPECT_EQ(missing, dir.File("nothing.png"));
}

// A path that does not fit the buffer with its extension is not found.
TEST_F(ImageTest, LongNamesAreRefused) {
    std::string name(kImagePathSize, 'x');
    char buffer[kImagePathSize + 8];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    int w, h, b;
    EXPECT_EQ(LoadImageFile(nullptr, buffer, sizeof buffer, &w, &h, &b), nullptr);
    char small[8] = "abc";
    EXPECT_EQ(LoadImageFile(nullptr, small, sizeof small, &w, &h, &b), nullptr);
}

TEST_F(ImageTest, WritesTgaBytes) {
    // 2 x 1, 32 bits: header and two pixels in blue, green, red, alpha order.
    unsigned char rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string path = dir.File("two.tga");
    ASSERT_EQ(WriteTga(path.c_str(), 2, 1, 32, rgba), 1);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // 18 header bytes: type 2 at byte 2, width 2 and height 1 at bytes 12 and 14, depth 32 at byte
    // 16; then each pixel with red and blue swapped.
    std::vector<uint8_t> want = {0, 0, 2, 0,  0, 0, 0, 0, 0, 0, 0, 0, 2,
                                 0, 1, 0, 32, 0, 3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(bytes, want);
    // WriteTga reorders the caller's pixels in place.
    EXPECT_EQ(rgba[0], 3);  // the caller's buffer holds the written order
    EXPECT_EQ(rgba[4], 7);

    // 8 bits: type 3, bytes as given; 24 bits: type 2, bytes as given.
    unsigned char grey[4] = {9, 8, 7, 6};
    ASSERT_EQ(WriteTga(dir.File("grey.tga").c_str(), 4, 1, 8, grey), 1);
    bytes = ReadBytes(dir.File("grey.tga"));
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[2], 3);
    // Byte 16 is the depth; 22 bytes are the 18-byte header and 4 grey bytes, the first of which
    // sits at byte 18.
    EXPECT_EQ(bytes[16], 8);
    EXPECT_EQ(bytes[18], 9);
    unsigned char bgr[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(WriteTga(dir.File("bgr.tga").c_str(), 1, 2, 24, bgr), 1);
    bytes = ReadBytes(dir.File("bgr.tga"));
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[2], 2);
    // Byte 14 is the height, 2; 24 bytes are the header and 6 pixel bytes, kept in the given
    // order.
    EXPECT_EQ(bytes[14], 2);
    EXPECT_EQ(bytes[18], 1);
    EXPECT_EQ(bytes[23], 6);

    // The 32-bit file reads back as the same colours; its header declares no
    // attribute bits, so the picture reads as opaque RGB.
    unsigned char pic[4 * 4 * 4];
    for (int i = 0; i < 64; ++i) pic[i] = static_cast<unsigned char>(i * 3);
    unsigned char copy[64];
    // The copy is needed because WriteTga swaps red and blue in pic while writing.
    std::memcpy(copy, pic, 64);
    ASSERT_EQ(WriteTga(dir.File("pic.tga").c_str(), 4, 4, 32, pic), 1);
    Loaded l = Load(dir.File("pic.tga"));
    ASSERT_TRUE(l.pixels);
    ASSERT_EQ(l.bpp, 3);
    // Each loaded 3-byte pixel matches the first three bytes of its 4-byte source; a 4-pixel row
    // of 12 bytes is not widened.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(std::memcmp(l.pixels.get() + 3 * k, copy + 4 * k, 3), 0) << k;
}

TEST_F(ImageTest, TgaFailuresAnswerZero) {
    unsigned char px[16] = {};
    EXPECT_EQ(WriteTga(dir.File("no/such/dir.tga").c_str(), 2, 2, 32, px), 0);
    // A write that fails partway answers 0 and leaves the old file whole.
    std::string old = dir.File("old.tga");
    ASSERT_EQ(WriteTga(old.c_str(), 2, 2, 32, px), 1);
    const std::vector<uint8_t> before = ReadBytes(old);
    // The lambda captures nothing so it passes as a plain function taking void*; the path arrives
    // through that pointer, and status 0 means WriteTga answered 0 under the size limit.
    const int status = RunWithFileSizeLimit(40, [](void* path) {
        // A 64 x 64 x 3 picture is 12288 bytes of data, far past a limit of 40.
        static unsigned char big[64 * 64 * 3] = {};
        return WriteTga(static_cast<std::string*>(path)->c_str(), 64, 64, 24, big) == 0 ? 0 : 1;
    }, &old);
    EXPECT_EQ(status, 0);
    // The failed write leaves the earlier file's bytes as they were.
    EXPECT_EQ(ReadBytes(old), before);
    // A zero width, a depth other than 8, 24 or 32 checked above, and null pixels each answer 0.
    EXPECT_EQ(WriteTga(dir.File("zero.tga").c_str(), 0, 2, 32, px), 0);
    EXPECT_EQ(WriteTga(dir.File("depth.tga").c_str(), 2, 2, 16, px), 0);
    EXPECT_EQ(WriteTga(dir.File("null.tga").c_str(), 2, 2, 32, nullptr), 0);
}

// The second reader keeps every size, gives RGB or premultiplied RGBA and is
// what the reader flag selects, for the path as it stands.
TEST_F(ImageTest, PlatformReaderKeepsSizesAndPremultipliesAlpha) {
    struct Case {
        int width, height, bpp;
        int wantBpp;
    } cases[] = {{101, 3, 3, 3}, {5, 2, 4, 4}, {30, 5, 1, 3}, {1, 1, 3, 3}};
    for (const Case& c : cases) {
        std::string path = dir.File("plain" + std::to_string(c.width) + "_" + std::to_string(c.bpp) + ".png");
        ASSERT_TRUE(WritePatternImage(path, FIF_PNG, c.width, c.height, c.bpp));
        Loaded l;
        l.pixels.reset(LoadImageWithPlatformReader(path.c_str(), &l.width, &l.height, &l.bpp));
        ASSERT_TRUE(l.pixels) << path;
        EXPECT_EQ(l.width, c.width) << path;
        EXPECT_EQ(l.height, c.height) << path;
        ASSERT_EQ(l.bpp, c.wantBpp) << path;
        for (int y = 0; y < c.height; ++y) {
            // Only the last column is checked, where any widening or row padding would shift the
            // bytes.
            const int x = c.width - 1;
            // size_t keeps the offset arithmetic out of int range for larger images.
            const unsigned char* p = l.pixels.get() + (static_cast<size_t>(y) * c.width + x) * l.bpp;
            const Rgba want = PatternPixel(x, y);
            if (c.bpp == 1) {  // grey: the red channel in all three
                EXPECT_EQ(p[0], want.r);
                EXPECT_EQ(p[1], want.r);
                EXPECT_EQ(p[2], want.r);
            } else if (c.bpp == 3) {
                EXPECT_EQ(p[0], want.r) << path << " row " << y;
                EXPECT_EQ(p[2], want.b) << path << " row " << y;
            } else {
                EXPECT_EQ(p[3], want.a);
                // With premultiplied alpha each colour is scaled by alpha / 255, within 1 for
                // rounding.
                EXPECT_NEAR(p[0], want.r * want.a / 255.0, 1) << "premultiplied";
                EXPECT_NEAR(p[1], want.g * want.a / 255.0, 1);
                EXPECT_NEAR(p[2], want.b * want.a / 255.0, 1);
            }
        }
    }
    int w = 1, h = 1, b = 1;
    EXPECT_EQ(LoadImageWithPlatformReader(dir.File("missing.png").c_str(), &w, &h, &b), nullptr);
    // On failure all three outputs are set to 0.
    EXPECT_EQ(w | h | b, 0);
    ASSERT_TRUE(WriteBytes(dir.File("junk.png"), {1, 2, 3, 4, 5}));
    EXPECT_EQ(LoadImageWithPlatformReader(dir.File("junk.png").c_str(), &w, &h, &b), nullptr);

    // Through LoadImageFile's flag: no extension is tried, the case fallback is.
    ASSERT_TRUE(WritePatternImage(dir.File("Named.png"), FIF_PNG, 7, 2, 3));
    for (const char* name : {"named.png", "Named.png"}) {
        char buffer[kImagePathSize];
        std::snprintf(buffer, sizeof buffer, "%s", dir.File(name).c_str());
        Loaded l;
        // The final true selects the platform reader.
        l.pixels.reset(LoadImageFile(nullptr, buffer, sizeof buffer, &l.width, &l.height, &l.bpp, true));
        ASSERT_TRUE(l.pixels) << name;
        EXPECT_EQ(l.width, 7) << "not widened";
        // Both spellings resolve to the file on disk, "named.png" through the letter-case
        // fallback.
        EXPECT_EQ(std::string(buffer), dir.File("Named.png"));
    }
    char bare[kImagePathSize];
    std::snprintf(bare, sizeof bare, "%s", dir.File("Named").c_str());
    // With the flag no extension is added, so the bare "Named" is not found.
    EXPECT_EQ(LoadImageFile(nullptr, bare, sizeof bare, &w, &h, &b, true), nullptr);
    std::string named = dir.File("Named");
    Loaded probed = LoadByName(named);
    EXPECT_TRUE(probed.pixels) << "without the flag the extensions are tried";
}

}  // namespace

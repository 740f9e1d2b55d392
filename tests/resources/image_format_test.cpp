// Which files the image reader decodes: JPEG, PNG, BMP and TGA, known by
// their bytes whatever their names; every other format FreeImage knows is
// refused on every road an image takes into the engine. The TGA reader's
// layouts and its refusals of broken files; the fuzz target's seeds.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "helpers.h"
#include "resources/image.h"
#include "resources/textures.h"
#include "scene/object.h"
#include "support/image_layouts.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutBE(Bytes& b, uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
}
void PutLE(Bytes& b, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b.push_back(uint8_t(v >> (8 * k)));
}
void PutText(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }

// Photoshop: 2 x 2 RGB, 8 bits, no colour-mode data, resources or layers, raw planes.
Bytes SmallestPsd() {
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    PutBE(b, 3, 2);  // channels
    PutBE(b, 2, 4);  // height
    PutBE(b, 2, 4);  // width
    PutBE(b, 8, 2);  // depth
    PutBE(b, 3, 2);  // RGB
    PutBE(b, 0, 4), PutBE(b, 0, 4), PutBE(b, 0, 4);
    PutBE(b, 0, 2);  // raw
    for (int plane = 0; plane < 3; ++plane) b.insert(b.end(), 4, uint8_t(60 + plane * 80));
    return b;
}

// OpenEXR: 2 x 1, one half-float luminance channel, uncompressed, one scan line.
Bytes SmallestExr() {
    Bytes b = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
    auto attribute = [&](const char* name, const char* type, const Bytes& value) {
        PutText(b, name);
        PutText(b, type);
        PutLE(b, value.size(), 4);
        b.insert(b.end(), value.begin(), value.end());
    };
    Bytes channels;
    PutText(channels, "Y");
    PutLE(channels, 1, 4);                         // half
    PutLE(channels, 0, 4);                         // linear flag and reserved
    PutLE(channels, 1, 4), PutLE(channels, 1, 4);  // sampling
    channels.push_back(0);
    Bytes box;
    for (uint64_t v : {0, 0, 1, 0}) PutLE(box, v, 4);  // x 0 to 1, y 0 to 0
    const Bytes one = {0, 0, 0x80, 0x3F};
    attribute("channels", "chlist", channels);
    attribute("compression", "compression", {0});
    attribute("dataWindow", "box2i", box);
    attribute("displayWindow", "box2i", box);
    attribute("lineOrder", "lineOrder", {0});
    attribute("pixelAspectRatio", "float", one);
    attribute("screenWindowCenter", "v2f", Bytes(8, 0));
    attribute("screenWindowWidth", "float", one);
    b.push_back(0);
    PutLE(b, b.size() + 8, 8);  // the one line's offset
    PutLE(b, 0, 4);             // y
    PutLE(b, 4, 4);             // bytes
    for (uint16_t half : {0x3800, 0x3C00}) PutLE(b, half, 2);
    return b;
}

// Sun raster: 2 x 2, 24 bits, standard type, no colour map.
Bytes SmallestRas() {
    Bytes b;
    for (uint32_t v : {0x59A66A95u, 2u, 2u, 24u, 12u, 1u, 0u, 0u}) PutBE(b, v, 4);
    for (int i = 0; i < 12; ++i) b.push_back(uint8_t(20 * i));
    return b;
}

struct Foreign {
    const char* name;
    FREE_IMAGE_FORMAT format;
    Bytes (*make)();
};
const Foreign kForeign[] = {
    {"psd", FIF_PSD, SmallestPsd},
    {"exr", FIF_EXR, SmallestExr},
    {"ras", FIF_RAS, SmallestRas},
};

Loaded LoadBytes(const Bytes& bytes) {
    Loaded l;
    l.pixels.reset(LoadImageFromMemory(bytes.data(), bytes.size(), &l.width, &l.height, &l.bpp, 0));
    return l;
}

// The files are real files of their formats: FreeImage itself names and reads them.
TEST(ImageFormat, ForeignFixturesAreWhatTheyClaim) {
    cFreeImageScope freeImage;
    cTempDir dir;
    for (const Foreign& f : kForeign) {
        const std::string path = dir.File(std::string(f.name) + ".jpg");
        ASSERT_TRUE(WriteBytes(path, f.make()));
        EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), f.format) << f.name;
        FIBITMAP* dib = FreeImage_Load(f.format, path.c_str(), 0);
        ASSERT_NE(dib, nullptr) << f.name;
        EXPECT_EQ(FreeImage_GetWidth(dib), 2u) << f.name;
        FreeImage_Unload(dib);
    }
}

// A Photoshop, OpenEXR or Sun raster file named like a JPEG reaches no
// decoder on any road: textures by name, the platform reader, emboss pairs,
// cube-map and sky faces, material maps, the mipmapped loader and the
// readers themselves answer their failure. A real JPEG on the same roads
// shows that each of them loads what it is given.
TEST(ImageFormat, ForeignFormatsAreRefusedOnEveryRoad) {
    TestBundle bundle;
    cFreeImageScope freeImage;
    const std::string jpeg = bundle.resourceDir + "control.jpg";
    ASSERT_TRUE(WriteSolidImage(jpeg, FIF_JPEG, 64, 64, {200, 40, 40, 255}));
    struct Case {
        const char* base;
        Bytes bytes;
        bool refused;
    };
    std::vector<Case> cases = {{"jpeg", ReadBytes(jpeg), false}};
    for (const Foreign& f : kForeign) cases.push_back({f.name, f.make(), true});
    const std::string png = bundle.resourceDir + "fine.png";
    ASSERT_TRUE(WriteSolidImage(png, FIF_PNG, 8, 8, {9, 90, 9, 255}));
    const Bytes fine = ReadBytes(png);
    for (const Case& c : cases) {
        const std::string base = c.base;
        bundle.WriteBytes(base + ".jpg", c.bytes.data(), c.bytes.size());
        // Cube faces right, left, top, bottom, back fine and the front one this file;
        // the sky's top face this file and the others fine.
        for (const char* face : {"_right", "_left", "_top", "_bottom", "_back", "_front"}) {
            const bool front = std::strcmp(face, "_front") == 0, top = std::strcmp(face, "_top") == 0;
            const Bytes& cube = front ? c.bytes : fine;
            const Bytes& sky = top ? c.bytes : fine;
            bundle.WriteBytes(base + "box" + face + ".jpg", cube.data(), cube.size());
            bundle.WriteBytes(base + "sky" + face + ".jpg", sky.data(), sky.size());
        }
    }

    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->envMaps);
    for (const Case& c : cases) {
        const std::string base = c.base, path = bundle.resourceDir + base + ".jpg";
        cObject o(e);
        ASSERT_EQ(o.BuildEmptyMesh(3, 1), 1);
        o.LoadMaterialTextures(0, 0, base.c_str());
        const unsigned mipmapped = LoadMipmappedTexture(path.c_str());
        if (mipmapped) glDeleteTextures(1, &mipmapped);
        int w = 0, hh = 0, b = 0;
        unsigned char* platform = LoadImageWithPlatformReader(path.c_str(), &w, &hh, &b);
        std::free(platform);
        struct Road {
            const char* name;
            bool loaded;
        } roads[] = {
            {"texture by name", e->LoadTexture(base.c_str(), GL_REPEAT) != 0},
            {"platform reader flag", e->LoadTexture((base + ".jpg").c_str(), GL_REPEAT, 0, 1) != 0},
            {"emboss pair", e->LoadEmbossTextures(base.c_str()) != 0},
            {"cube-map front face", e->LoadCubeMap((base + "box").c_str(), 0) != 0},
            {"sky top face", e->LoadSkyTextures((base + "sky").c_str()) != 0},
            {"material map", o.meshes[0].groups[0].baseTexture != 0},
            {"mipmapped texture", mipmapped != 0},
            {"reader", Load(path).pixels != nullptr},
            {"platform reader", platform != nullptr},
            {"reader from memory", LoadBytes(c.bytes).pixels != nullptr},
        };
        for (const Road& r : roads) EXPECT_EQ(r.loaded, !c.refused) << c.base << ": " << r.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The bytes decide, not the name: each format read under another's
// extension or none; a name alone makes nothing readable.
TEST(ImageFormat, ReadByContentWhateverTheName) {
    cFreeImageScope freeImage;
    cTempDir dir;
    const std::string tga = dir.File("pattern.tga");
    unsigned char rgb[8 * 4 * 3];
    for (size_t i = 0; i < sizeof rgb; ++i) rgb[i] = uint8_t(i * 7);
    ASSERT_EQ(WriteTga(tga.c_str(), 8, 4, 24, rgb), 1);
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;  // FIF_TARGA: the engine's own TGA
        int bytesPerPixel;         // of the picture FreeImage writes (1: 8-bit palette)
        bool read;
    } cases[] = {
        {"png.jpg", FIF_PNG, 3, true},    {"jpeg.png", FIF_JPEG, 3, true}, {"bmp.png", FIF_BMP, 3, true},
        {"bmp", FIF_BMP, 3, true},        {"tga", FIF_TARGA, 3, true},     {"tga.jpg", FIF_TARGA, 3, true},
        {"tiff.png", FIF_TIFF, 3, false}, {"gif.jpg", FIF_GIF, 1, false},  {"ppm.tga", FIF_PPM, 3, false},
        {"xpm.png", FIF_XPM, 3, false},   {"webp.jpg", FIF_WEBP, 3, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        if (c.format == FIF_TARGA)
            ASSERT_TRUE(WriteBytes(path, ReadBytes(tga)));
        else
            ASSERT_TRUE(WritePatternImage(path, c.format, 8, 4, c.bytesPerPixel)) << c.name;
        Loaded l = Load(path);
        EXPECT_EQ(l.pixels != nullptr, c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(l.width, 8) << c.name;
            EXPECT_EQ(l.height, 4) << c.name;
        }
    }
    ASSERT_TRUE(WriteBytes(dir.File("junk.tga"), Bytes(64, 0)));
    EXPECT_FALSE(Load(dir.File("junk.tga")).pixels) << "a .tga name of zeros";
}

// The TGA reader gives the picture the file holds: FreeImage's TGA files of
// every layout, plain and run-length, and the origins and maps of other
// writers, all with pixel (x, y) from the bottom row.
TEST(ImageFormat, TgaLayoutsReadAsThePicture) {
    cFreeImageScope freeImage;
    cTempDir dir;
    struct Written {
        int bpp;  // of the pattern: 1 grey, 3, 4
        int flags;
    } written[] = {{1, 0}, {1, TARGA_SAVE_RLE}, {3, 0}, {3, TARGA_SAVE_RLE}, {4, 0}, {4, TARGA_SAVE_RLE}};
    for (const Written& w : written) {
        const std::string path = dir.File("w" + std::to_string(w.bpp) + "_" + std::to_string(w.flags) + ".tga");
        FIBITMAP* dib = FreeImage_Allocate(8, 3, w.bpp * 8);
        if (w.bpp == 1) {
            RGBQUAD* palette = FreeImage_GetPalette(dib);
            for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                BYTE* px = FreeImage_GetScanLine(dib, y) + x * w.bpp;
                const Rgba p = PatternPixel(x, y);
                if (w.bpp == 1) {
                    px[0] = p.r;
                    continue;
                }
                px[FI_RGBA_RED] = p.r, px[FI_RGBA_GREEN] = p.g, px[FI_RGBA_BLUE] = p.b;
                if (w.bpp == 4) px[FI_RGBA_ALPHA] = p.a;
            }
        ASSERT_TRUE(FreeImage_Save(FIF_TARGA, dib, path.c_str(), w.flags));
        FreeImage_Unload(dib);
        Loaded l = Load(path);
        ASSERT_TRUE(l.pixels) << path;
        ASSERT_EQ(l.bpp, w.bpp) << path;
        ASSERT_EQ(l.width, 8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                const unsigned char* p = l.pixels.get() + (y * 8 + x) * w.bpp;
                const Rgba want = PatternPixel(x, y);
                EXPECT_EQ(p[0], want.r) << path << " " << x << "," << y;
                if (w.bpp == 1) continue;
                EXPECT_EQ(p[1], want.g) << path;
                EXPECT_EQ(p[2], want.b) << path;
                if (w.bpp == 4) {
                    EXPECT_EQ(p[3], want.a) << path;
                }
            }
    }

    // 4 x 2, 24 bits, rows from the top (descriptor bit 5), right to left (bit 4).
    struct Origin {
        int descriptor;
        bool fromTop, rightToLeft;
    } origins[] = {{0x00, false, false}, {0x20, true, false}, {0x10, false, true}, {0x30, true, true}};
    for (const Origin& o : origins) {
        Bytes file = TgaHeader(2, 4, 2, 24, o.descriptor);
        for (int k = 0; k < 8; ++k) file.insert(file.end(), {uint8_t(k), uint8_t(k + 100), uint8_t(k + 200)});
        Loaded l = LoadBytes(file);
        ASSERT_TRUE(l.pixels) << o.descriptor;
        ASSERT_EQ(l.bpp, 3);
        for (int k = 0; k < 8; ++k) {
            const int y = o.fromTop ? 1 - k / 4 : k / 4, x = o.rightToLeft ? 3 - k % 4 : k % 4;
            const unsigned char* p = l.pixels.get() + (y * 4 + x) * 3;
            EXPECT_EQ(p[0], k + 200) << "descriptor " << o.descriptor << " pixel " << k;  // red
            EXPECT_EQ(p[2], k) << "descriptor " << o.descriptor << " pixel " << k;        // blue
        }
    }

    // Colour-mapped with a 32-bit map: RGBA from the map; 16-bit 5-5-5 true colour: RGB.
    Bytes mapped = TgaHeader(1, 4, 1, 8, 0, 2, 32);
    mapped.insert(mapped.end(), {10, 20, 30, 40, 50, 60, 70, 80, 0, 1, 1, 0});
    Loaded m = LoadBytes(mapped);
    ASSERT_TRUE(m.pixels);
    ASSERT_EQ(m.bpp, 4);
    const uint8_t wantMapped[16] = {30, 20, 10, 40, 70, 60, 50, 80, 70, 60, 50, 80, 30, 20, 10, 40};
    EXPECT_EQ(std::memcmp(m.pixels.get(), wantMapped, 16), 0);
    Bytes high = TgaHeader(2, 4, 1, 16);
    for (uint16_t v : {0x7C00, 0x03E0, 0x001F, 0x7FFF}) PutLE(high, v, 2);
    Loaded hc = LoadBytes(high);
    ASSERT_TRUE(hc.pixels);
    ASSERT_EQ(hc.bpp, 3);
    const uint8_t wantHigh[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(hc.pixels.get(), wantHigh, 12), 0);
}

// Grey with alpha, as GIMP writes it (16 bits a pixel, grey then alpha, 8
// attribute bits), plain from the bottom and run-length from the top, reads
// as four bytes a pixel: the grey three times and its alpha, as a grey PNG
// with alpha does. 16-bit grey that declares no alpha stays refused.
TEST(ImageFormat, GreyTgaWithAlphaReadsAsGreyAndAlpha) {
    cFreeImageScope freeImage;
    // 4 x 2, pixel (x, y) from the bottom: grey 60x + 20y, alpha 255 - 70x - y.
    auto grey = [](int x, int y) { return uint8_t(60 * x + 20 * y); };
    auto alpha = [](int x, int y) { return uint8_t(255 - 70 * x - y); };
    Bytes plain = TgaHeader(3, 4, 2, 16, 0x08);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) plain.insert(plain.end(), {grey(x, y), alpha(x, y)});
    // The top row first: a raw packet of four, then the bottom row as a run
    // of its first pixel (grey 0, alpha 255) for all four.
    Bytes runs = TgaHeader(11, 4, 2, 16, 0x28);
    runs.push_back(0x03);
    for (int x = 0; x < 4; ++x) runs.insert(runs.end(), {grey(x, 1), alpha(x, 1)});
    runs.insert(runs.end(), {0x83, 0, 255});
    struct Case {
        const char* name;
        const Bytes& file;
        bool bottomRun;
    } cases[] = {{"plain", plain, false}, {"run-length from the top", runs, true}};
    for (const Case& c : cases) {
        Loaded l = LoadBytes(c.file);
        ASSERT_TRUE(l.pixels) << c.name;
        ASSERT_EQ(l.bpp, 4) << c.name;
        ASSERT_EQ(l.width, 4) << c.name;
        ASSERT_EQ(l.height, 2) << c.name;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const unsigned char* p = l.pixels.get() + (y * 4 + x) * 4;
                const bool run = c.bottomRun && y == 0;
                const uint8_t g = run ? 0 : grey(x, y), a = run ? 255 : alpha(x, y);
                EXPECT_EQ(p[0], g) << c.name << " " << x << "," << y;
                EXPECT_EQ(p[1], g) << c.name << " " << x << "," << y;
                EXPECT_EQ(p[2], g) << c.name << " " << x << "," << y;
                EXPECT_EQ(p[3], a) << c.name << " " << x << "," << y;
            }
    }
    for (int attributeBits : {0, 4}) {
        Bytes noAlpha = TgaHeader(3, 4, 2, 16, attributeBits);
        noAlpha.insert(noAlpha.end(), 16, 90);
        EXPECT_FALSE(LoadBytes(noAlpha).pixels) << attributeBits << " attribute bits";
    }
}

// Alpha as the header's attribute bits say: 32 bits that declare none are
// opaque RGB whatever their fourth bytes hold (writers leave them 0, which
// would hide the picture), 32 bits with 8 keep their alpha, and 16 bits with
// 1 keep that bit as alpha. 4 x 1 pixels, plain and run-length, either origin.
TEST(ImageFormat, TgaAlphaIsWhatTheHeaderDeclares) {
    cFreeImageScope freeImage;
    const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    auto bgra = [&](int type, int descriptor, const uint8_t fourth[4]) {
        Bytes f = TgaHeader(type, 4, 1, 32, descriptor);
        if (type == 10) f.push_back(0x03);  // one raw packet of four
        for (int k = 0; k < 4; ++k) f.insert(f.end(), {bgr[k][0], bgr[k][1], bgr[k][2], fourth[k]});
        return f;
    };
    const uint8_t zero[4] = {0, 0, 0, 0}, mixed[4] = {0, 128, 255, 7};
    struct Case {
        const char* name;
        Bytes file;
        int bpp;
        uint8_t alpha[4];  // when bpp is 4
    } cases[] = {
        {"32 bits, no attribute bits, fourth bytes 0", bgra(2, 0x00, zero), 3, {}},
        {"32 bits, no attribute bits, fourth bytes set", bgra(2, 0x00, mixed), 3, {}},
        {"32 bits run-length from the top, no attribute bits", bgra(10, 0x20, zero), 3, {}},
        {"32 bits, 8 attribute bits", bgra(2, 0x08, mixed), 4, {0, 128, 255, 7}},
        {"32 bits run-length, 8 attribute bits", bgra(10, 0x28, mixed), 4, {0, 128, 255, 7}},
    };
    for (const Case& c : cases) {
        Loaded l = LoadBytes(c.file);
        ASSERT_TRUE(l.pixels) << c.name;
        ASSERT_EQ(l.bpp, c.bpp) << c.name;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* p = l.pixels.get() + k * c.bpp;
            EXPECT_EQ(p[0], bgr[k][2]) << c.name << " red of " << k;
            EXPECT_EQ(p[1], bgr[k][1]) << c.name << " green of " << k;
            EXPECT_EQ(p[2], bgr[k][0]) << c.name << " blue of " << k;
            if (c.bpp == 4) {
                EXPECT_EQ(p[3], c.alpha[k]) << c.name << " alpha of " << k;
            }
        }
    }

    // 16 bits 1-5-5-5: red clear, green opaque, blue clear, white opaque.
    const uint16_t values[4] = {0x7C00, 0x83E0, 0x001F, 0xFFFF};
    const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int descriptor : {0x01, 0x21}) {
        Bytes f = TgaHeader(2, 4, 1, 16, descriptor);
        for (uint16_t v : values) PutLE(f, v, 2);
        Loaded l = LoadBytes(f);
        ASSERT_TRUE(l.pixels) << descriptor;
        ASSERT_EQ(l.bpp, 4) << descriptor;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* p = l.pixels.get() + k * 4;
            EXPECT_EQ(p[0], rgb[k][0]) << descriptor << " " << k;
            EXPECT_EQ(p[1], rgb[k][1]) << descriptor << " " << k;
            EXPECT_EQ(p[2], rgb[k][2]) << descriptor << " " << k;
            EXPECT_EQ(p[3], (values[k] & 0x8000) ? 255 : 0) << descriptor << " " << k;
        }
    }
}

// An alpha that is clear in every pixel is none, as a writer leaves an
// attribute bit or byte that no tool set: the picture reads opaque, RGB (grey
// for grey with alpha), at every depth that declares alpha: 16 bits with 1
// attribute bit, 32 bits with 8, grey with alpha, a colour map of 32-bit
// entries (the pixels' entries decide). One pixel with alpha keeps the
// picture's alpha as it is, its clear pixels too. 4 x 1, plain and run-length.
TEST(ImageFormat, TgaAlphaClearInEveryPixelIsOpaque) {
    cFreeImageScope freeImage;
    using Rgba4 = std::array<uint8_t, 4>;
    const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    const Rgba4 colours[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    auto sixteen = [](int type, int descriptor, std::array<uint16_t, 4> values) {
        Bytes f = TgaHeader(type, 4, 1, 16, descriptor);
        if (type == 10) f.push_back(0x03);
        for (uint16_t v : values) PutLE(f, v, 2);
        return f;
    };
    auto deep = [&](int type, int descriptor, std::array<uint8_t, 4> alpha) {
        Bytes f = TgaHeader(type, 4, 1, 32, descriptor);
        if (type == 10) f.push_back(0x03);
        for (int k = 0; k < 4; ++k) f.insert(f.end(), {bgr[k][0], bgr[k][1], bgr[k][2], alpha[size_t(k)]});
        return f;
    };
    auto grey = [](int type, int descriptor, std::array<uint8_t, 4> alpha) {
        Bytes f = TgaHeader(type, 4, 1, 16, descriptor);
        if (type == 11) f.push_back(0x03);
        for (int k = 0; k < 4; ++k) f.insert(f.end(), {uint8_t(60 * k + 10), alpha[size_t(k)]});
        return f;
    };
    // Entries 0 to 3 the four colours with the alphas given, entry 4 opaque black.
    auto mapped = [&](int entryBits, std::array<uint8_t, 5> alpha, std::array<uint8_t, 4> indices) {
        Bytes f = TgaHeader(1, 4, 1, 8, 0, 5, entryBits);
        const uint16_t high[5] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x8000};
        for (int e = 0; e < 5; ++e) {
            if (entryBits == 16) {
                PutLE(f, high[e], 2);
                continue;
            }
            for (int c = 0; c < 3; ++c) f.push_back(e < 4 ? bgr[e][c] : 0);
            f.push_back(alpha[size_t(e)]);
        }
        f.insert(f.end(), indices.begin(), indices.end());
        return f;
    };
    const std::array<uint16_t, 4> clearBits = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
    const std::array<uint8_t, 4> clear = {0, 0, 0, 0}, one = {0, 0, 0, 9};
    struct Case {
        const char* name;
        Bytes file;
        int bpp;
        std::array<uint8_t, 4> alpha;  // when bpp is 4
    } cases[] = {
        {"16 bits, 1 attribute bit, clear everywhere", sixteen(2, 0x01, clearBits), 3, {}},
        {"16 bits run-length from the top, clear everywhere", sixteen(10, 0x21, clearBits), 3, {}},
        {"16 bits, one pixel's bit set",
         sixteen(2, 0x01, {0x7C00, 0x03E0, 0x001F, 0xFFFF}),
         4,
         {0, 0, 0, 255}},
        {"32 bits, 8 attribute bits, clear everywhere", deep(2, 0x08, clear), 3, {}},
        {"32 bits run-length, 8 attribute bits, clear everywhere", deep(10, 0x28, clear), 3, {}},
        {"32 bits, 8 attribute bits, one pixel's alpha set", deep(2, 0x08, one), 4, one},
        {"grey with alpha, clear everywhere", grey(3, 0x08, clear), 1, {}},
        {"grey with alpha run-length from the top, clear everywhere", grey(11, 0x28, clear), 1, {}},
        {"grey with alpha, one pixel's alpha set", grey(3, 0x08, one), 4, one},
        {"colour map of 32-bit entries, clear everywhere", mapped(32, {0, 0, 0, 0, 0}, {0, 1, 2, 3}), 3, {}},
        {"colour map, an entry no pixel takes opaque", mapped(32, {0, 0, 0, 0, 255}, {0, 1, 2, 3}), 3, {}},
        {"colour map, one pixel's entry with alpha", mapped(32, {0, 0, 0, 9, 0}, {0, 1, 2, 3}), 4, one},
        {"colour map of 16-bit entries", mapped(16, {}, {0, 1, 2, 3}), 3, {}},
    };
    for (const Case& c : cases) {
        Loaded l = LoadBytes(c.file);
        ASSERT_TRUE(l.pixels) << c.name;
        ASSERT_EQ(l.bpp, c.bpp) << c.name;
        const bool isGrey = c.file[2] == 3 || c.file[2] == 11;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* p = l.pixels.get() + k * c.bpp;
            const Rgba4 want =
                isGrey ? Rgba4{uint8_t(60 * k + 10), uint8_t(60 * k + 10), uint8_t(60 * k + 10), 0}
                       : colours[k];
            for (int ch = 0; ch < std::min(c.bpp, 3); ++ch)
                EXPECT_EQ(p[ch], want[size_t(ch)]) << c.name << " " << k;
            if (c.bpp == 4) {
                EXPECT_EQ(p[3], c.alpha[size_t(k)]) << c.name << " alpha of " << k;
            }
        }
    }
}

// Broken TGA files: runs past the picture are cut; files that end before
// their picture, or declare what they do not hold, are refused (FreeImage's
// own TGA decoder wrote past its pixels or read past its data on these).
TEST(ImageFormat, BrokenTgaFilesAreCutOrRefused) {
    cFreeImageScope freeImage;
    // 4 x 2, 24 bits, run-length: one run of 128 grey pixels for 8.
    Bytes overrun = TgaHeader(10, 4, 2, 24);
    overrun.insert(overrun.end(), {0xFF, 90, 90, 90});
    Loaded o = LoadBytes(overrun);
    ASSERT_TRUE(o.pixels);
    EXPECT_EQ(o.pixels.get()[0], 90);
    EXPECT_EQ(o.pixels.get()[4 * 2 * 3 - 1], 90);
    // 7 x 21, 16 bits, run-length: runs of far more pixels than the picture holds.
    Bytes overrun16 = TgaHeader(10, 7, 21, 16);
    for (int k = 0; k < 8; ++k) overrun16.insert(overrun16.end(), {0xFF, 0xFF, 0x7F});
    EXPECT_TRUE(LoadBytes(overrun16).pixels);

    Bytes runs = TgaHeader(10, 4, 2, 24);
    runs.insert(runs.end(), {0x83, 1, 2, 3});  // four pixels of eight
    Bytes raw = TgaHeader(2, 4, 2, 24);
    raw.insert(raw.end(), 20, 7);  // 20 bytes of 24
    Bytes rawPacket = TgaHeader(10, 4, 2, 24);
    rawPacket.insert(rawPacket.end(), {0x07, 1, 2, 3, 4, 5, 6});  // eight pixels announced, two given
    Bytes longId = TgaHeader(10, 7, 5, 24);
    longId[0] = 0x24;  // an image ID longer than what follows
    longId.insert(longId.end(), 24, 0);
    Bytes mapless = TgaHeader(1, 4, 1, 8);  // colour-mapped without a map
    mapless.insert(mapless.end(), 4, 0);
    Bytes wideIndex = TgaHeader(1, 2, 1, 16, 0, 2, 24);  // 16-bit indices
    wideIndex.insert(wideIndex.end(), 10, 0);
    Bytes noSides = TgaHeader(2, 0, 4, 24);
    struct Case {
        const char* name;
        const Bytes& bytes;
    } cases[] = {{"runs end early", runs},   {"plain pixels end early", raw}, {"raw packet ends early", rawPacket},
                 {"image ID too long", longId}, {"no colour map", mapless},  {"16-bit indices", wideIndex},
                 {"no width", noSides}};
    for (const Case& c : cases) {
        Loaded l = LoadBytes(c.bytes);
        EXPECT_FALSE(l.pixels) << c.name;
        EXPECT_EQ(l.width | l.height | l.bpp, 0) << c.name;
    }
}

// A PNG whose tRNS chunk names one grey level (as PIL writes
// `transparency=`, and optimisers make of an on/off grey mask) or one RGB
// colour reads as RGBA: exactly the pixels of that level or colour clear, the
// others opaque, at every bit depth (the level is at the image's depth: 1 at
// 1 bit is white). A level beyond the depth names no pixel; a palette's tRNS
// and a grey PNG without one read as before.
TEST(ImageFormat, PngTransparentLevelOrColour) {
    cFreeImageScope freeImage;
    using Pixel = std::array<uint32_t, 3>;  // grey in the first
    struct Case {
        const char* name;
        int colourType, bitDepth;
        std::vector<Pixel> pixels;  // 4 x 2, top row first
        Bytes key;                  // the tRNS chunk's data; empty: none
        bool alpha;                 // RGBA expected, else grey
    } cases[] = {
        {"grey, 1 bit", 0, 1, {{0}, {1}, {1}, {0}, {1}, {0}, {0}, {1}}, {0, 1}, true},
        {"grey, 2 bits", 0, 2, {{0}, {1}, {2}, {3}, {3}, {2}, {1}, {0}}, {0, 2}, true},
        {"grey, 4 bits", 0, 4, {{0}, {5}, {10}, {15}, {5}, {5}, {0}, {15}}, {0, 5}, true},
        {"grey, 8 bits", 0, 8, {{0}, {5}, {128}, {255}, {5}, {4}, {6}, {5}}, {0, 5}, true},
        {"grey, 16 bits",
         0,
         16,
         {{0x1234}, {0x1235}, {0x12FF}, {0x0034}, {0x1234}, {0}, {0xFFFF}, {0x3412}},
         {0x12, 0x34},
         true},
        {"RGB, 8 bits",
         2,
         8,
         {{5, 6, 7}, {5, 6, 8}, {6, 6, 7}, {0, 0, 0}, {255, 255, 255}, {5, 6, 7}, {7, 6, 5}, {5, 7, 7}},
         {0, 5, 0, 6, 0, 7},
         true},
        {"RGB, 16 bits",
         2,
         16,
         {{0x1234, 6, 7},
          {0x1235, 6, 7},
          {0x1234, 6, 8},
          {0x1200, 6, 7},
          {0x1234, 0x106, 7},
          {0, 0, 0},
          {0x1234, 6, 7},
          {0xFFFF, 0xFFFF, 0xFFFF}},
         {0x12, 0x34, 0, 6, 0, 7},
         true},
        {"grey, 4 bits, a level beyond them",
         0,
         4,
         {{0}, {5}, {10}, {15}, {5}, {5}, {0}, {15}},
         {0, 16},
         false},
        {"grey, 8 bits, no tRNS", 0, 8, {{0}, {5}, {128}, {255}, {5}, {4}, {6}, {5}}, {}, false},
    };
    for (const Case& c : cases) {
        cPngLayout png;
        png.width = 4, png.height = 2, png.colourType = c.colourType, png.bitDepth = c.bitDepth;
        png.rows = PngRows(
            png, [&](int x, int y, int channel) { return c.pixels[size_t(y * 4 + x)][size_t(channel)]; });
        if (!c.key.empty()) png.chunks = {{"tRNS", c.key}};
        const Loaded l = LoadBytes(PngFile(png));
        ASSERT_TRUE(l.pixels) << c.name;
        ASSERT_EQ(l.width, 4) << c.name;
        ASSERT_EQ(l.bpp, c.alpha ? 4 : 1) << c.name;
        const uint32_t most = (1u << c.bitDepth) - 1;
        const int channels = c.colourType == 2 ? 3 : 1;
        for (int k = 0; k < 8; ++k) {
            const Pixel& given = c.pixels[size_t(k)];
            const int x = k % 4, y = 1 - k / 4;  // the buffer's rows from the bottom
            const unsigned char* p = l.pixels.get() + (y * 4 + x) * l.bpp;
            bool keyed = true;
            for (int ch = 0; ch < (c.alpha ? 3 : 1); ++ch) {
                const uint32_t v = given[size_t(channels == 3 ? ch : 0)];
                const uint32_t eight = c.bitDepth == 16 ? v >> 8 : v * 255 / most;
                EXPECT_EQ(p[ch], eight) << c.name << ", pixel " << k << " channel " << ch;
            }
            for (int ch = 0; ch < channels && c.alpha; ++ch) {
                const uint32_t key = uint32_t(c.key[size_t(2 * ch)]) << 8 | c.key[size_t(2 * ch + 1)];
                keyed = keyed && given[size_t(ch)] == key;
            }
            if (c.alpha) {
                EXPECT_EQ(p[3], keyed ? 0 : 255) << c.name << ", pixel " << k;
            }
        }
    }

    // A palette with a tRNS chunk: its entries' alphas, as before.
    cPngLayout palette;
    palette.width = 4, palette.height = 1, palette.colourType = 3, palette.bitDepth = 2;
    palette.chunks = {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {255, 0}}};
    palette.rows = PngRows(palette, [](int x, int, int) { return uint32_t(x % 3); });
    const Loaded l = LoadBytes(PngFile(palette));
    ASSERT_TRUE(l.pixels);
    ASSERT_EQ(l.bpp, 4);
    const uint8_t want[16] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 255};
    EXPECT_EQ(std::memcmp(l.pixels.get(), want, 16), 0);
}

// The files of a folder (not its folders), sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.' && entry->d_type != DT_DIR) names.push_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The fuzz target's seeds, written by tools/imageseeds, are valid files of
// every format read; the reader gives the same image from the file and from
// its bytes in memory, the road the fuzz target takes. The seeds of its
// folder "refused" (headers over data that cannot give their pictures, and a
// progressive JPEG of too large a frame) are refused on both roads.
TEST(ImageFormat, FuzzSeedsReadAlikeFromFileAndMemory) {
    cFreeImageScope freeImage;
    const std::string dir = std::string(MORVANE_SOURCE_DIR) + "/tests/fuzz/corpus/image/";
    const std::vector<std::string> refused = FilesIn(dir + "refused/");
    EXPECT_FALSE(refused.empty());
    for (const std::string& name : refused) {
        EXPECT_FALSE(Load(dir + "refused/" + name).pixels) << name;
        EXPECT_FALSE(LoadBytes(ReadBytes(dir + "refused/" + name)).pixels) << name;
    }
    std::vector<std::string> names = FilesIn(dir);
    std::vector<std::string> extensions;
    for (const std::string& name : names) {
        const std::string extension = name.substr(name.rfind('.') + 1);
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.push_back(extension);
        Loaded file = Load(dir + name);
        Loaded memory = LoadBytes(ReadBytes(dir + name));
        ASSERT_TRUE(file.pixels) << name;
        ASSERT_TRUE(memory.pixels) << name;
        ASSERT_EQ(file.width, memory.width) << name;
        ASSERT_EQ(file.height, memory.height) << name;
        ASSERT_EQ(file.bpp, memory.bpp) << name;
        EXPECT_EQ(std::memcmp(file.pixels.get(), memory.pixels.get(), size_t(file.width) * file.height * file.bpp), 0)
            << name;
    }
    std::sort(extensions.begin(), extensions.end());
    EXPECT_EQ(extensions, (std::vector<std::string>{"bmp", "jpg", "png", "tga"}));
}

}  // namespace

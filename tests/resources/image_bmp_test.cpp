// BMP files as image tools write them: every info header from OS/2 1.x to
// V5, every depth and compression, bit fields with and without alpha, rows
// either way up, each read as its picture; the layouts FreeImage read give
// the bitmaps its decoder gave; hostile headers and codes are cut or refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "resources/image.h"
#include "resources/image_bmp.h"
#include "support/image_layouts.h"

namespace {

using Bytes = std::vector<uint8_t>;

Loaded LoadBytes(const Bytes& bytes) {
    Loaded l;
    l.pixels.reset(LoadImageFromMemory(bytes.data(), bytes.size(), &l.width, &l.height, &l.bpp, 0));
    return l;
}

// The 4 x 2 test picture, y from the bottom: eight pure colours, index x + 4y;
// where a layout holds alpha, (2, 1) is half see-through and (3, 1) clear.
const Rgba kPure[8] = {{255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 255, 255},
                       {0, 0, 0, 255},   {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
int IndexAt(int x, int y) { return x + 4 * y; }
uint8_t AlphaAt(int x, int y) { return y == 1 && x == 2 ? 128 : y == 1 && x == 3 ? 0 : 255; }

int LowBit(uint32_t mask) {
    int shift = 0;
    while (mask && !((mask >> shift) & 1)) ++shift;
    return shift;
}
// An 8-bit value stored in a bit field, and the 8-bit value it stands for.
uint32_t Stored(uint8_t value, uint32_t mask) {
    const uint32_t max = mask >> LowBit(mask);
    return uint32_t(uint64_t(value) * max / 255) << LowBit(mask);
}
uint8_t Read(uint32_t pixel, uint32_t mask) {
    const uint32_t max = mask >> LowBit(mask);
    return mask ? uint8_t(uint64_t((pixel & mask) >> LowBit(mask)) * 255 / max) : 0;
}

cBmpLayout Layout(uint32_t infoSize, int bits, uint32_t compression,
                  std::array<uint32_t, 4> masks = {0, 0, 0, 0}, int height = 2) {
    cBmpLayout l;
    l.infoSize = infoSize;
    l.width = 4;
    l.height = height;
    l.bits = bits;
    l.compression = compression;
    l.masks = masks;
    return l;
}

// The palette of a palettised case.
enum class Palette { kNone, kColours, kGreys, kBlackAndWhite };

struct ToolCase {
    const char* name;
    cBmpLayout layout;  // pixels made from the picture unless given
    int bytesPerPixel;  // of the image read: 1 grey, 3, 4
    Palette palette = Palette::kNone;
};

// The file of a case, and the picture's colours as the file holds them, row
// by row from the bottom. Palettes: the eight pure colours (index x + 4y;
// OS/2 1.x files hold all 256 entries), 256 greys (grey 36 times the index)
// or black and white (index (x + y) % 2).
Bytes ToolFile(const ToolCase& c, std::vector<Rgba>* want) {
    cBmpLayout l = c.layout;
    const std::array<uint32_t, 4> m = l.masks;
    switch (c.palette) {
        case Palette::kNone: break;
        case Palette::kColours:
            for (const Rgba& p : kPure) l.palette.push_back(uint32_t(p.r) << 16 | p.g << 8 | p.b);
            if (l.infoSize == 12) l.palette.resize(256, 0);
            break;
        case Palette::kGreys:
            for (uint32_t i = 0; i < 256; ++i) l.palette.push_back(i * 0x010101);
            break;
        case Palette::kBlackAndWhite: l.palette = {0x000000, 0xFFFFFF}; break;
    }
    auto stored = [&](int x, int y) -> uint32_t {
        const int index = IndexAt(x, y);
        switch (c.palette) {
            case Palette::kColours: return uint32_t(index);
            case Palette::kGreys: return uint32_t(index * 36);
            case Palette::kBlackAndWhite: return uint32_t((x + y) % 2);
            case Palette::kNone: break;
        }
        const Rgba p = kPure[index];
        if (l.bits == 24 && l.compression == kBmpRgb) return uint32_t(p.r) << 16 | p.g << 8 | p.b;
        return Stored(p.r, m[0]) | Stored(p.g, m[1]) | Stored(p.b, m[2]) | Stored(AlphaAt(x, y), m[3]);
    };
    if (l.pixels.empty()) l.pixels = BmpRows(l, stored);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t s = stored(x, y);
            const uint8_t grey = c.palette == Palette::kBlackAndWhite ? uint8_t(s * 255) : uint8_t(s);
            if (c.palette == Palette::kGreys || c.palette == Palette::kBlackAndWhite)
                want->push_back({grey, grey, grey, 255});
            else if (c.palette == Palette::kColours || (l.bits == 24 && l.compression == kBmpRgb))
                want->push_back(kPure[IndexAt(x, y)]);
            else
                want->push_back(
                    {Read(s, m[0]), Read(s, m[1]), Read(s, m[2]), m[3] ? Read(s, m[3]) : uint8_t(255)});
        }
    return BmpFile(l);
}

// RLE8 as GIMP writes it for the picture's indices, with a move: each row
// ends with an end-of-line code, the last one too, then the end of the picture.
Bytes Rle8Codes() {
    return {0, 2, 1, 0,              // move right past (0, 0), left index 0
            0, 3, 1, 2, 3, 0,        // three indices given one by one, padded
            0, 0,                    // end of the row
            1, 4, 1, 5, 1, 6, 1, 7,  // runs of one
            0, 0, 0, 1};             // end of the row, end of the picture
}
// The same in RLE4: two indices a byte, runs alternating their two nibbles.
Bytes Rle4Codes() { return {0, 2, 1, 0, 0, 3, 0x12, 0x30, 0, 0, 2, 0x45, 2, 0x67, 0, 0, 0, 1}; }

constexpr std::array<uint32_t, 4> kArgb8888 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
constexpr std::array<uint32_t, 4> kXrgb8888 = {0xFF0000, 0xFF00, 0xFF, 0};
constexpr std::array<uint32_t, 4> kRgb565 = {0xF800, 0x07E0, 0x001F, 0};
constexpr std::array<uint32_t, 4> kArgb1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
constexpr std::array<uint32_t, 4> kXrgb1555 = {0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<uint32_t, 4> kArgb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr std::array<uint32_t, 4> kAbgr8888 = {0xFF, 0xFF00, 0xFF0000, 0xFF000000u};

std::vector<ToolCase> ToolCases() {
    const Palette colours = Palette::kColours;
    std::vector<ToolCase> cases = {
        {"GIMP A8R8G8B8 (V5, bit fields, sRGB)", Layout(124, 32, kBmpBitFields, kArgb8888), 4},
        {"GIMP X8R8G8B8 (V5, no alpha mask)", Layout(124, 32, kBmpBitFields, kXrgb8888), 3},
        {"GIMP R5G6B5 (V5)", Layout(124, 16, kBmpBitFields, kRgb565), 3},
        {"GIMP A1R5G5B5 (V5)", Layout(124, 16, kBmpBitFields, kArgb1555), 4},
        {"GIMP X1R5G5B5 (V5)", Layout(124, 16, kBmpBitFields, kXrgb1555), 3},
        {"GIMP 24 bits (V5)", Layout(124, 24, kBmpRgb), 3},
        {"GIMP indexed, 8 colours (V5)", Layout(124, 8, kBmpRgb), 3, colours},
        {"GIMP indexed, run-length (V5, RLE8)", Layout(124, 8, kBmpRle8), 3, colours},
        {"V4 A8R8G8B8, calibrated with primaries", Layout(108, 32, kBmpBitFields, kArgb8888), 4},
        {"ImageMagick grey, 256 greys (V5)", Layout(124, 8, kBmpRgb), 1, Palette::kGreys},
        {"Photoshop R5G6B5 (V3, 56 bytes)", Layout(56, 16, kBmpBitFields, kRgb565), 3},
        {"Photoshop A8R8G8B8, rows flipped (V3)", Layout(56, 32, kBmpBitFields, kArgb8888, -2), 4},
        {"Photoshop A4R4G4B4 (V3)", Layout(56, 16, kBmpBitFields, kArgb4444), 4},
        {"V2 R5G6B5 (52 bytes)", Layout(52, 16, kBmpBitFields, kRgb565), 3},
        {"bit fields with alpha after a 40-byte header", Layout(40, 32, kBmpAlphaBitFields, kArgb8888), 4},
        {"bit fields in A8B8G8R8 order", Layout(40, 32, kBmpBitFields, kAbgr8888), 4},
        {"bit fields at 24 bits, red in the low byte",
         Layout(40, 24, kBmpBitFields, {0xFF, 0xFF00, 0xFF0000, 0}), 3},
        {"V5 24 bits, rows from the top", Layout(124, 24, kBmpRgb, {}, -2), 3},
        {"RLE4 with a move and row ends", Layout(40, 4, kBmpRle4), 3, colours},
        {"OS/2 2.x, 8-bit palette (64 bytes)", Layout(64, 8, kBmpRgb), 3, colours},
        {"OS/2 2.x short header, 24 bits (16 bytes)", Layout(16, 24, kBmpRgb), 3},
        // 32 bits without an alpha mask: the fourth byte is alpha unless the file leaves it 0 throughout.
        {"GDI 32 bits, fourth byte 0 (40 bytes)", Layout(40, 32, kBmpRgb, kXrgb8888), 3},
        {"V5 32 bits uncompressed, fourth byte 0", Layout(124, 32, kBmpRgb, kXrgb8888), 3},
        {"bit fields at 32 bits, top byte 0 (40 bytes)", Layout(40, 32, kBmpBitFields, kXrgb8888), 3},
        {"32 bits uncompressed, alpha in the fourth byte", Layout(40, 32, kBmpRgb, kArgb8888), 4},
        // Read before as well.
        {"Paint 24 bits (40 bytes)", Layout(40, 24, kBmpRgb), 3},
        {"Paint 16 colours (40 bytes)", Layout(40, 4, kBmpRgb), 3, colours},
        {"Paint monochrome (40 bytes)", Layout(40, 1, kBmpRgb), 1, Palette::kBlackAndWhite},
        {"OS/2 1.x, 8-bit palette (12 bytes)", Layout(12, 8, kBmpRgb), 3, colours},
    };
    for (ToolCase& c : cases) {
        if (c.layout.infoSize == 108) c.layout.colourSpace = kBmpCalibratedRgb, c.layout.primaries = true;
        if (c.layout.compression == kBmpRle8) c.layout.pixels = Rle8Codes();
        if (c.layout.compression == kBmpRle4) c.layout.pixels = Rle4Codes();
    }
    return cases;
}

TEST(BmpFiles, ToolLayoutsReadAsThePicture) {
    cFreeImageScope freeImage;
    for (const ToolCase& c : ToolCases()) {
        std::vector<Rgba> want;
        Loaded l = LoadBytes(ToolFile(c, &want));
        if (!l.pixels || l.width != 4 || l.height != 2 || l.bpp != c.bytesPerPixel) {
            ADD_FAILURE() << c.name << ": read as " << l.width << "x" << l.height << ", " << l.bpp
                          << " bytes a pixel";
            continue;
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const unsigned char* p = l.pixels.get() + (y * 4 + x) * l.bpp;
                const Rgba w = want[size_t(y * 4 + x)];
                const std::string at =
                    std::string(c.name) + " at " + std::to_string(x) + "," + std::to_string(y);
                EXPECT_EQ(p[0], w.r) << at;
                if (l.bpp == 1) continue;
                EXPECT_EQ(p[1], w.g) << at;
                EXPECT_EQ(p[2], w.b) << at;
                if (l.bpp == 4) {
                    EXPECT_EQ(p[3], w.a) << at;
                }
            }
    }
}

// Bit fields of other widths scale to 8 bits as FreeImage scales 5 and 6
// bits: 4-bit 8 is 136, 10-bit 512 is 127; alpha 8 of 15 is 136.
TEST(BmpFiles, BitFieldsScaleToEightBits) {
    cFreeImageScope freeImage;
    cBmpLayout l = Layout(124, 16, kBmpBitFields, kArgb4444);
    l.width = 1, l.height = 1;
    l.pixels = BmpRows(l, [](int, int) { return 0x8F80u; });  // alpha 8, red 15, green 8, blue 0
    Loaded argb = LoadBytes(BmpFile(l));
    ASSERT_TRUE(argb.pixels);
    ASSERT_EQ(argb.bpp, 4);
    const uint8_t want4[4] = {255, 136, 0, 136};
    EXPECT_EQ(std::memcmp(argb.pixels.get(), want4, 4), 0);

    l = Layout(124, 32, kBmpBitFields, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000u});  // A2R10G10B10
    l.width = 1, l.height = 1;
    l.pixels = BmpRows(l, [](int, int) { return 0x80000000u | 1023u << 20 | 512u << 10 | 0u; });
    Loaded deep = LoadBytes(BmpFile(l));
    ASSERT_TRUE(deep.pixels);
    ASSERT_EQ(deep.bpp, 4);
    const uint8_t want10[4] = {255, 127, 0, 170};
    EXPECT_EQ(std::memcmp(deep.pixels.get(), want10, 4), 0);
}

// ---- FreeImage's bitmaps for the layouts it read ---------------------------------------

struct cMemory {
    const uint8_t* data;
    size_t size, at;
};
unsigned DLL_CALLCONV MemoryRead(void* to, unsigned size, unsigned count, fi_handle h) {
    cMemory* m = static_cast<cMemory*>(h);
    const size_t left = m->at < m->size ? m->size - m->at : 0, n = std::min(size_t(size) * count, left);
    if (n) std::memcpy(to, m->data + m->at, n);
    m->at += n;
    return size ? unsigned(n / size) : 0;
}
int DLL_CALLCONV MemorySeek(fi_handle h, long offset, int origin) {
    cMemory* m = static_cast<cMemory*>(h);
    const long base = origin == SEEK_CUR ? long(m->at) : origin == SEEK_END ? long(m->size) : 0;
    if (base + offset < 0) return -1;
    m->at = size_t(base + offset);
    return 0;
}
long DLL_CALLCONV MemoryTell(fi_handle h) { return long(static_cast<cMemory*>(h)->at); }

FIBITMAP* OwnBitmap(const Bytes& file) {
    int w = 0, h = 0;
    if (!BmpSize(file.data(), file.size(), &w, &h)) return nullptr;
    cMemory m = {file.data(), file.size(), 0};
    FreeImageIO io = {MemoryRead, nullptr, MemorySeek, MemoryTell};
    return ReadBmp(&io, &m, long(file.size()));
}

FIBITMAP* FreeImageBitmap(const Bytes& file) {
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<uint8_t*>(file.data()), DWORD(file.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_BMP, memory, 0);
    FreeImage_CloseMemory(memory);
    return dib;
}

// What the image reader takes from a bitmap: kind, depth, masks, palette and
// the pixels of every row (not the padding after them).
std::string Described(FIBITMAP* dib) {
    if (!dib) return "none";
    const unsigned bpp = FreeImage_GetBPP(dib), w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
    std::string s =
        std::to_string(w) + "x" + std::to_string(h) + " type " + std::to_string(FreeImage_GetImageType(dib)) +
        " bpp " + std::to_string(bpp) + " masks " + std::to_string(FreeImage_GetRedMask(dib)) + "," +
        std::to_string(FreeImage_GetGreenMask(dib)) + "," + std::to_string(FreeImage_GetBlueMask(dib)) +
        " colour " + std::to_string(FreeImage_GetColorType(dib)) + " transparent " +
        std::to_string(FreeImage_IsTransparent(dib));
    if (bpp <= 8) {
        const RGBQUAD* palette = FreeImage_GetPalette(dib);
        s += " palette";
        for (unsigned k = 0; k < (1u << bpp); ++k)
            s += " " + std::to_string(palette[k].rgbRed) + "/" + std::to_string(palette[k].rgbGreen) + "/" +
                 std::to_string(palette[k].rgbBlue) + "/" + std::to_string(palette[k].rgbReserved);
    }
    for (unsigned y = 0; y < h; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, int(y));
        const unsigned bits = w * bpp;
        s += " |";
        for (unsigned k = 0; k < (bits + 7) / 8; ++k) {
            const unsigned keep = k == bits / 8 ? (0xFF00u >> (bits % 8)) & 0xFF : 0xFF;
            s += " " + std::to_string(row[k] & keep);
        }
    }
    return s;
}

// Every alpha of a 32-bit bitmap is 0.
bool NoAlphaSet(FIBITMAP* dib) {
    for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y)
        for (unsigned x = 0; x < FreeImage_GetWidth(dib); ++x)
            if (FreeImage_GetScanLine(dib, int(y))[4 * x + FI_RGBA_ALPHA] != 0) return false;
    return true;
}

// Every layout FreeImage's decoder read (OS/2 1.x and 40-byte headers; 1, 4
// and 8 bits with grey, coloured and short palettes; 16-bit 5-5-5 and 5-6-5;
// 24 and 32 bits; valid RLE8 and RLE4 codes; rows either way) gives the
// bitmap its decoder gave, so the image reader's buffer is the one it
// answered before, byte for byte; but for a 32-bit file whose fourth byte is
// 0 throughout, which reads opaque, and 16- to 32-bit files cut in their
// pixels, which its decoder read with the rest black and which are refused.
TEST(BmpFiles, LayoutsReadBeforeGiveTheBitmapsTheyGave) {
    cFreeImageScope freeImage;
    uint32_t seed = 12345;
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<std::pair<std::string, Bytes>> files;
    for (uint32_t infoSize : {12u, 40u})
        for (int bits : {1, 4, 8, 16, 24, 32})
            for (int width : {1, 2, 3, 5, 7})
                for (int height : {1, 3, -2}) {
                    if (infoSize == 12 && height < 0) continue;
                    cBmpLayout l;
                    l.infoSize = infoSize, l.bits = bits, l.width = width, l.height = height;
                    std::vector<cBmpLayout> layouts;
                    if (bits <= 8) {
                        const int most = 1 << bits;
                        for (int kind = 0; kind < 3;
                             ++kind) {  // greys, colours with reserved bytes, a few colours
                            cBmpLayout p = l;
                            const int entries = kind == 2 && infoSize == 40 ? std::max(1, most / 3) : most;
                            for (int i = 0; i < entries; ++i)
                                p.palette.push_back(kind == 0
                                                        ? uint32_t(i * 255 / (most - 1)) * 0x010101
                                                        : next() & (kind == 1 ? 0xFFFFFFFFu : 0xFFFFFFu));
                            layouts.push_back(p);
                        }
                    } else if (bits == 16 && infoSize == 40) {
                        layouts.push_back(l);
                        for (auto masks : {kRgb565, kXrgb1555}) {
                            cBmpLayout f = l;
                            f.compression = kBmpBitFields, f.masks = masks;
                            layouts.push_back(f);
                        }
                    } else if (bits >= 24 && infoSize == 40) {  // bit fields in the order of plain pixels
                        layouts.push_back(l);
                        cBmpLayout f = l;
                        f.compression = kBmpBitFields, f.masks = kXrgb8888;
                        layouts.push_back(f);
                    } else {
                        layouts.push_back(l);
                    }
                    for (cBmpLayout& f : layouts) {
                        f.pixels = BmpRows(f, [&](int, int) { return uint32_t(next()); });
                        const std::string name =
                            std::to_string(infoSize) + "-byte header, " + std::to_string(bits) + " bits, " +
                            std::to_string(width) + "x" + std::to_string(height) + " compression " +
                            std::to_string(f.compression) + " palette " + std::to_string(f.palette.size());
                        const Bytes whole = BmpFile(f);
                        files.push_back({name, whole});
                        if (bits >= 16)
                            files.push_back(
                                {name + ", cut in its pixels",
                                 Bytes(whole.begin(), whole.end() - long(f.pixels.size() / 2 + 1))});
                    }
                }
    // Valid run-length codes: runs, pixels given one by one, moves, row ends.
    for (int four = 0; four < 2; ++four) {
        const std::vector<Bytes> streams =
            four ? std::vector<Bytes>{{3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 6, 0x7A, 0, 1},
                                      {0, 2, 2, 1, 4, 0xBC, 0, 0, 1, 0xD0, 0, 1},
                                      {0, 5, 0x12, 0x34, 0x50, 0, 2, 0x66, 0, 1}}
                 : std::vector<Bytes>{{3, 9, 0, 3, 1, 2, 3, 0, 0, 0, 6, 200, 0, 1},
                                      {0, 2, 2, 1, 4, 17, 0, 0, 1, 99, 0, 1},
                                      {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1}};
        for (const Bytes& codes : streams) {
            cBmpLayout l;
            l.width = 7, l.height = 3, l.bits = four ? 4 : 8, l.compression = four ? kBmpRle4 : kBmpRle8;
            for (int i = 0; i < (1 << l.bits); ++i) l.palette.push_back(next() & 0xFFFFFF);
            l.pixels = codes;
            files.push_back(
                {std::string(four ? "RLE4" : "RLE8") + " codes " + std::to_string(files.size()), BmpFile(l)});
        }
    }
    for (const auto& [name, file] : files) {
        FIBITMAP* theirs = FreeImageBitmap(file);
        FIBITMAP* ours = OwnBitmap(file);
        ASSERT_TRUE(theirs) << name;
        if (name.find(", cut in its pixels") != std::string::npos) {
            EXPECT_EQ(ours, nullptr) << name;
            FreeImage_Unload(theirs);
            if (ours) FreeImage_Unload(ours);
            continue;
        }
        // 32 bits whose fourth byte is 0 throughout read opaque: FreeImage's bitmap without it.
        if (FreeImage_GetBPP(theirs) == 32 && NoAlphaSet(theirs)) {
            FIBITMAP* opaque = FreeImage_ConvertTo24Bits(theirs);
            FreeImage_Unload(theirs);
            theirs = opaque;
        }
        EXPECT_EQ(Described(ours), Described(theirs)) << name;
        FreeImage_Unload(theirs);
        if (ours) FreeImage_Unload(ours);
    }
}

// ---- broken and hostile files --------------------------------------------------------

// A 4 x 2 8-bit file (or 4-bit) of palette index k as grey k, with these
// run-length codes.
Bytes GreyRunLength(const Bytes& codes, bool four = false, int height = 2) {
    cBmpLayout l = Layout(40, four ? 4 : 8, four ? kBmpRle4 : kBmpRle8, {}, height);
    for (uint32_t i = 0; i < (four ? 16u : 256u); ++i) l.palette.push_back(i * 0x010101);
    l.pixels = codes;
    return BmpFile(l);
}

// Rows of the grey picture read, bottom first.
std::vector<std::vector<int>> GreyRows(const Loaded& l) {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < l.height; ++y)
        rows.push_back(std::vector<int>(l.pixels.get() + y * l.width, l.pixels.get() + (y + 1) * l.width));
    return rows;
}

// Codes that reach past the picture or the file are cut there: nothing is
// read or written outside, and the pixels the codes do not give are 0 (index
// 0, or black). Uncompressed pixels that the file does not hold refuse it.
TEST(BmpFiles, CodesAndOffsetsPastThePictureAreCut) {
    cFreeImageScope freeImage;
    using Rows = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        Bytes file;
        Rows want;  // grey rows from the bottom
    } cases[] = {
        {"RLE8 run past the row's end",
         GreyRunLength({9, 5, 0, 0, 2, 7, 0, 1}),
         {{5, 5, 5, 5}, {7, 7, 0, 0}}},
        {"RLE4 run past the row's end",
         GreyRunLength({9, 0x56, 0, 0, 2, 0x78, 0, 1}, true),
         {{5, 6, 5, 6}, {7, 8, 0, 0}}},
        {"pixels one by one past the row's end",
         GreyRunLength({0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 9, 0, 1}),
         {{1, 2, 3, 4}, {9, 0, 0, 0}}},
        {"RLE4 pixels one by one past the row's end",
         GreyRunLength({0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 1, 0x90, 0, 1}, true),
         {{1, 2, 3, 4}, {9, 0, 0, 0}}},
        {"a move past the row's end",
         GreyRunLength({1, 3, 0, 2, 200, 0, 2, 4, 0, 0, 1, 8, 0, 1}),
         {{3, 0, 0, 0}, {8, 0, 0, 0}}},
        {"a move past the picture",
         GreyRunLength({2, 3, 0, 2, 0, 200, 2, 4, 0, 1}),
         {{3, 3, 0, 0}, {0, 0, 0, 0}}},
        {"row ends past the picture",
         GreyRunLength({1, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 4, 9, 0, 1}),
         {{1, 0, 0, 0}, {2, 0, 0, 0}}},
        {"codes that end without an end", GreyRunLength({4, 6, 0, 0, 1}), {{6, 6, 6, 6}, {0, 0, 0, 0}}},
        {"pixels given one by one cut by the file's end",
         GreyRunLength({0, 8, 1, 2, 3}),
         {{1, 2, 3, 0}, {0, 0, 0, 0}}},
        {"top-down run-length codes",
         GreyRunLength({2, 4, 0, 0, 4, 6, 0, 1}, false, -2),
         {{6, 6, 6, 6}, {4, 4, 0, 0}}},
    };
    for (const Case& c : cases) {
        Loaded l = LoadBytes(c.file);
        if (!l.pixels || l.bpp != 1) {
            ADD_FAILURE() << c.name << ": not read as grey";
            continue;
        }
        EXPECT_EQ(GreyRows(l), c.want) << c.name;
    }

    // 24 bits, 4 x 2, every byte 77; pixel data at the file's offset.
    cBmpLayout l = Layout(40, 24, kBmpRgb);
    l.pixels.assign(24, 77);
    const Bytes whole = BmpFile(l);
    auto withOffset = [&](uint32_t offset) {
        Bytes b = whole;
        for (int k = 0; k < 4; ++k) b[size_t(10 + k)] = uint8_t(offset >> (8 * k));
        return b;
    };
    struct Bytes24 {
        const char* name;
        Bytes file;
        bool read;  // as 24 bytes of 77, else refused
    } trueColour[] = {
        {"whole", whole, true},
        {"offset 0 (pixels after the header)", withOffset(0), true},
        {"cut in a row", Bytes(whole.begin(), whole.end() - 6), false},
        {"offset past the file", withOffset(5000), false},
        {"offset far past the file", withOffset(0xFFFFFFF0u), false},
    };
    for (const Bytes24& c : trueColour) {
        Loaded t = LoadBytes(c.file);
        if (!c.read) {
            EXPECT_FALSE(t.pixels) << c.name;
            continue;
        }
        if (!t.pixels || t.bpp != 3) {
            ADD_FAILURE() << c.name << ": not read as RGB";
            continue;
        }
        for (int k = 0; k < 24; ++k) EXPECT_EQ(t.pixels.get()[k], 77) << c.name << " byte " << k;
    }

    // A palette count above what 8 bits index: 256 entries read.
    cBmpLayout many = Layout(40, 8, kBmpRgb);
    for (uint32_t i = 0; i < 256; ++i) many.palette.push_back(i * 0x010101);
    many.pixels = BmpRows(many, [](int x, int y) { return uint32_t(250 + x + y); });
    Bytes manyFile = BmpFile(many);
    manyFile[46] = 0xE8, manyFile[47] = 0x03;  // 1000 colours used
    Loaded m = LoadBytes(manyFile);
    ASSERT_TRUE(m.pixels);
    ASSERT_EQ(m.bpp, 1);
    EXPECT_EQ(GreyRows(m), (std::vector<std::vector<int>>{{250, 251, 252, 253}, {251, 252, 253, 254}}));
}

// A header's sides over a file that holds fewer uncompressed pixels: refused
// before a bitmap of those sides is made, as the headers of a few bytes that
// claim 64 M pixels show. A file that holds every pixel reads, also without
// the last row's padding; one byte less of the last row refuses it. Run-length
// files give what their codes give, none at all a picture of index 0.
TEST(BmpFiles, UncompressedPixelsTheFileCannotHoldAreRefused) {
    cFreeImageScope freeImage;
    cBmpLayout deep;  // 54 bytes: 8192 x 8192, 32 bits
    deep.width = deep.height = 8192, deep.bits = 32;
    cBmpLayout mono;  // 62 bytes: 16384 x 4096, 1 bit, two palette entries
    mono.width = 16384, mono.height = 4096, mono.bits = 1, mono.palette = {0, 0xFFFFFF};
    ASSERT_EQ(BmpFile(deep).size(), 54u);
    ASSERT_EQ(BmpFile(mono).size(), 62u);
    for (const Bytes& hollow : {BmpFile(deep), BmpFile(mono)}) {
        cMemory m = {hollow.data(), hollow.size(), 0};
        FreeImageIO io = {MemoryRead, nullptr, MemorySeek, MemoryTell};
        const char* notRead = "not set";
        FIBITMAP* dib = ReadBmp(&io, &m, long(hollow.size()), &notRead);
        EXPECT_EQ(dib, nullptr) << hollow.size() << "-byte header";
        EXPECT_EQ(notRead, nullptr) << "a damaged file, not a layout that is not read";
        if (dib) FreeImage_Unload(dib);
        EXPECT_FALSE(LoadBytes(hollow).pixels);
    }

    struct Case {
        const char* name;
        cBmpLayout layout;
    };
    auto with = [](uint32_t infoSize, int bits, uint32_t compression, std::array<uint32_t, 4> masks, int width,
                   int height) {
        cBmpLayout l = Layout(infoSize, bits, compression, masks, height);
        l.width = width;
        if (bits <= 8)
            for (uint32_t i = 0; i < (1u << bits); ++i) l.palette.push_back(i * 255 / ((1u << bits) - 1) * 0x010101);
        uint32_t seed = 7;
        l.pixels = BmpRows(l, [&seed](int, int) { return (seed = seed * 1103515245u + 12345u) >> 7; });
        return l;
    };
    const Case cases[] = {
        {"1 bit, 5 wide (3 bytes of padding)", with(40, 1, kBmpRgb, {}, 5, 3)},
        {"4 bits, 5 wide", with(40, 4, kBmpRgb, {}, 5, 3)},
        {"8 bits, 5 wide", with(40, 8, kBmpRgb, {}, 5, 3)},
        {"OS/2 1.x, 8 bits, 3 wide", with(12, 8, kBmpRgb, {}, 3, 2)},
        {"16 bits 5-5-5, 5 wide", with(40, 16, kBmpRgb, {}, 5, 3)},
        {"16-bit fields 5-6-5 (V5), 3 wide", with(124, 16, kBmpBitFields, kRgb565, 3, 2)},
        {"24 bits, 5 wide", with(40, 24, kBmpRgb, {}, 5, 3)},
        {"V5 24 bits, rows from the top", with(124, 24, kBmpRgb, {}, 5, -3)},
        {"32 bits, no padding", with(40, 32, kBmpRgb, {}, 4, 2)},
        {"V5 32-bit fields with alpha, rows from the top", with(124, 32, kBmpBitFields, kArgb8888, 3, -2)},
        {"bit fields with alpha after a 40-byte header", with(40, 32, kBmpAlphaBitFields, kArgb8888, 2, 2)},
    };
    for (const Case& c : cases) {
        const Bytes whole = BmpFile(c.layout);
        const int rows = std::abs(c.layout.height);
        const size_t stride = c.layout.pixels.size() / size_t(rows);
        const size_t lastRow = (size_t(c.layout.width) * size_t(c.layout.bits) + 7) / 8;
        const size_t padding = stride - lastRow;
        const Loaded all = LoadBytes(whole);
        ASSERT_TRUE(all.pixels) << c.name;
        const size_t bytes = size_t(all.width) * size_t(all.height) * size_t(all.bpp);
        const Bytes unpadded(whole.begin(), whole.end() - long(padding));
        const Loaded withoutPadding = LoadBytes(unpadded);
        ASSERT_TRUE(withoutPadding.pixels) << c.name << ", the last row's padding missing";
        EXPECT_EQ(std::memcmp(withoutPadding.pixels.get(), all.pixels.get(), bytes), 0) << c.name;
        EXPECT_FALSE(LoadBytes(Bytes(unpadded.begin(), unpadded.end() - 1)).pixels)
            << c.name << ", one byte short of the last row";
        EXPECT_FALSE(LoadBytes(Bytes(whole.begin(), whole.end() - long(stride))).pixels)
            << c.name << ", a row short";
        EXPECT_FALSE(LoadBytes(Bytes(whole.begin(), whole.end() - long(c.layout.pixels.size()))).pixels)
            << c.name << ", no pixels";
    }

    // Run-length codes are not held to the sides: no codes at all read as index 0.
    Loaded blank = LoadBytes(GreyRunLength({}));
    ASSERT_TRUE(blank.pixels);
    EXPECT_EQ(GreyRows(blank), (std::vector<std::vector<int>>{{0, 0, 0, 0}, {0, 0, 0, 0}}));
}

// Run-length codes give at most 255 pixels a code pair (row ends, moves and
// the picture's end skip pixels): a picture of more than 256 x 256 pixels
// whose codes cannot give it is refused as damaged before its bitmap is made;
// up to that size a picture reads whatever its codes give, and codes that
// can give their picture read, however few pixels they set.
TEST(BmpFiles, RunLengthCodesThatCannotGiveThePictureAreRefused) {
    cFreeImageScope freeImage;
    // width x height of index 1, each row in runs of 255 (and the rest) and a row end.
    auto runs = [](int width, int height, bool four) {
        Bytes codes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; x += 255)
                codes.insert(codes.end(), {uint8_t(std::min(255, width - x)), uint8_t(four ? 0x11 : 1)});
            codes.insert(codes.end(), {0, 0});
        }
        return codes;
    };
    struct Case {
        const char* name;
        int width, height;
        bool four;
        Bytes codes;
        bool read;
    } cases[] = {
        {"256 x 256 of an end code", 256, 256, false, {0, 1}, true},
        {"256 x 256 RLE4 of no code", 256, 256, true, {}, true},
        {"257 x 256 of an end code", 257, 256, false, {0, 1}, false},
        {"4096 x 4096 of a row end a row", 4096, 4096, false, Bytes(2 * 4096, 0), true},
        {"4096 x 4096 of a row end every other row", 4096, 4096, false, Bytes(2 * 2048, 0), false},
        {"1024 x 1024 of a move to the end",
         1024,
         1024,
         false,
         {0, 2, 255, 255, 0, 2, 255, 255, 0, 1},
         false},
        {"1024 x 1024 in runs of 255", 1024, 1024, false, runs(1024, 1024, false), true},
        {"1024 x 1024 RLE4 in runs of 255", 1024, 1024, true, runs(1024, 1024, true), true},
        {"1024 x 1024, its codes ending after half its rows", 1024, 1024, false, runs(1024, 512, false),
         true},
        {"1024 x 1024 of half as many codes as rows", 1024, 1024, false, Bytes(2 * 512, 0), false},
    };
    for (const Case& c : cases) {
        cBmpLayout l = Layout(40, c.four ? 4 : 8, c.four ? kBmpRle4 : kBmpRle8, {}, c.height);
        l.width = c.width;
        l.palette = {0x000000, 0xFFFFFF};
        l.pixels = c.codes;
        const Bytes file = BmpFile(l);
        cMemory m = {file.data(), file.size(), 0};
        FreeImageIO io = {MemoryRead, nullptr, MemorySeek, MemoryTell};
        const char* notRead = "not set";
        FIBITMAP* dib = ReadBmp(&io, &m, long(file.size()), &notRead);
        EXPECT_EQ(dib != nullptr, c.read) << c.name;
        if (!dib) {
            EXPECT_EQ(notRead, nullptr) << c.name << ": a damaged file, not a layout that is not read";
        } else {
            const BYTE* bottom = FreeImage_GetScanLine(dib, 0);
            EXPECT_EQ(c.four ? bottom[0] >> 4 : bottom[0], c.codes.size() > 2 && c.codes[0] != 0 ? 1 : 0)
                << c.name;
            FreeImage_Unload(dib);
        }
        EXPECT_EQ(bool(LoadBytes(file).pixels), c.read) << c.name;
    }
}

// What is not read is refused before a pixel is decoded, with no image.
TEST(BmpFiles, LayoutsNotReadAreRefused) {
    cFreeImageScope freeImage;
    auto with = [](uint32_t infoSize, int bits, uint32_t compression,
                   std::array<uint32_t, 4> masks = {0, 0, 0, 0}) {
        cBmpLayout l = Layout(infoSize, bits, compression, masks);
        if (bits <= 8) l.palette.assign(size_t(1) << bits, 0x808080);
        l.pixels.assign(64, 0x11);
        return BmpFile(l);
    };
    auto patched = [](Bytes b, size_t at, uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) b[at + size_t(k)] = uint8_t(value >> (8 * k));
        return b;
    };
    const Bytes plain = with(40, 24, kBmpRgb);
    const Bytes fields = with(40, 16, kBmpBitFields, kRgb565);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"embedded JPEG", with(40, 24, 4)},
        {"embedded PNG", with(40, 24, 5)},
        {"CMYK", with(40, 32, 11)},
        {"RLE8 at 24 bits", with(40, 24, kBmpRle8)},
        {"RLE4 at 8 bits", with(40, 8, kBmpRle4)},
        {"bit fields at 8 bits", with(40, 8, kBmpBitFields, kRgb565)},
        {"OS/2 Huffman 1D", with(64, 1, 3)},
        {"OS/2 RLE24", with(64, 24, 4)},
        {"a mask that is not one run of bits", with(124, 16, kBmpBitFields, {0xF0F0, 0x0F00, 0x000F, 0})},
        {"a mask past 16 bits", with(124, 16, kBmpBitFields, {0x1F0000, 0x07E0, 0x001F, 0})},
        {"masks sharing bits", with(40, 16, kBmpBitFields, {0xF800, 0xFFE0, 0x001F, 0})},
        {"a mask of all 32 bits beside others", with(40, 32, kBmpBitFields, {0xFFFFFFFFu, 0xFF00, 0xFF, 0})},
        {"three masks of all 32 bits",
         with(40, 32, kBmpBitFields, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0})},
        {"an alpha mask over the colours (V5)",
         with(124, 32, kBmpBitFields, {0xFF0000, 0xFF00, 0xFF, 0xFFFFFFFFu})},
        {"no colour masks", with(40, 32, kBmpBitFields)},
        {"no colour masks, only alpha (V5)", with(124, 16, kBmpBitFields, {0, 0, 0, 0xF000})},
        {"masks cut by the file's end", Bytes(fields.begin(), fields.begin() + 14 + 40 + 6)},
        {"info header cut", Bytes(plain.begin(), plain.begin() + 40)},
        {"2 bits a pixel", with(40, 2, kBmpRgb)},
        {"64 bits a pixel", with(40, 64, kBmpRgb)},
        {"0 bits a pixel", with(40, 0, kBmpRgb)},
        {"info header of 20 bytes", patched(plain, 14, 20, 4)},
        {"info header of 100 bytes", patched(plain, 14, 100, 4)},
        {"no width", patched(plain, 18, 0, 4)},
        {"negative width", patched(plain, 18, uint32_t(-4), 4)},
        {"no height", patched(plain, 22, 0, 4)},
        {"height -2^31", patched(plain, 22, 0x80000000u, 4)},
        {"wider than a texture", patched(plain, 18, 40000, 4)},
        {"more pixels than read", patched(patched(plain, 18, 12000, 4), 22, 12000, 4)},
    };
    for (const Case& c : cases) {
        Loaded l = LoadBytes(c.file);
        EXPECT_FALSE(l.pixels) << c.name;
        EXPECT_EQ(l.width | l.height | l.bpp, 0) << c.name;
    }
}

}  // namespace

// BMP and TGA files written byte for byte in the layouts image tools write,
// for the tests and the image fuzz target's seeds (tools/imageseeds).
//
//   cBmpLayout l;                     // a 40-byte info header, 24 bits, no compression
//   l.infoSize = 124;                 // V5
//   l.bits = 32, l.compression = kBmpBitFields;
//   l.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
//   l.width = 4, l.height = 2;        // a negative height: rows top-down
//   l.pixels = BmpRows(l, [](int x, int y) { return 0xFF112233u; });  // y from the bottom
//   std::vector<uint8_t> file = BmpFile(l);
//
//   std::vector<uint8_t> tga = TgaHeader(3, 4, 2, 16, 8);  // grey with alpha, then the pixels
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

enum : uint32_t { kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3, kBmpAlphaBitFields = 6 };
// Colour spaces of V4 and V5 headers, as their four characters read as a number.
constexpr uint32_t kBmpCalibratedRgb = 0, kBmpSrgb = 0x73524742, kBmpWindowsColourSpace = 0x57696E20;

struct cBmpLayout {
    uint32_t infoSize = 40;     // 12 (OS/2 1.x), 16 and 64 (OS/2 2.x), 40, 52, 56, 108, 124
    int width = 1, height = 1;  // a negative height for rows from the top
    int bits = 24;
    uint32_t compression = kBmpRgb;
    // Red, green, blue, alpha: in the header from 52 bytes on (alpha from 56),
    // after a 40-byte header for bit fields (three, or four with alpha).
    std::array<uint32_t, 4> masks = {0, 0, 0, 0};
    std::vector<uint32_t> palette;    // 0xRRGGBB, or with a reserved byte on top
    bool countColours = true;         // the header's colours-used field: the palette's size, or 0
    uint32_t colourSpace = kBmpSrgb;  // V4, V5
    bool primaries = false;           // V4, V5: sRGB's primaries in the end points, as some writers fill them
    uint32_t intent = 4;              // V5: pictures
    size_t gap = 0;                   // bytes between the palette and the pixels, counted in the offset
    std::vector<uint8_t> pixels;      // as stored: padded rows, or run-length codes
};

inline void PutLittle(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// Rows of l.width values in the file's order (bottom row first unless the
// height is negative), each padded to 4 bytes: value(x, y) with y counted from
// the bottom of the picture, a palette index or a pixel as the file stores it
// (0xRRGGBB at 24 bits, the 16- or 32-bit word at 16 and 32).
inline std::vector<uint8_t> BmpRows(const cBmpLayout& l, const std::function<uint32_t(int x, int y)>& value) {
    const int height = std::abs(l.height);
    std::vector<uint8_t> rows;
    for (int r = 0; r < height; ++r) {
        const int y = l.height < 0 ? height - 1 - r : r;
        const size_t start = rows.size();
        int bits = 0, filled = 0;
        for (int x = 0; x < l.width; ++x) {
            const uint32_t v = value(x, y);
            if (l.bits >= 8) {
                PutLittle(rows, v, l.bits / 8);
                continue;
            }
            bits = bits << l.bits | int(v & ((1u << l.bits) - 1));
            filled += l.bits;
            if (filled == 8) rows.push_back(uint8_t(bits)), bits = filled = 0;
        }
        if (filled) rows.push_back(uint8_t(bits << (8 - filled)));
        while ((rows.size() - start) % 4) rows.push_back(0);
    }
    return rows;
}

// The whole file: file header, info header of l.infoSize bytes, masks after
// a 40-byte header, palette, gap and pixels.
inline std::vector<uint8_t> BmpFile(const cBmpLayout& l) {
    std::vector<uint8_t> info;
    PutLittle(info, l.infoSize, 4);
    if (l.infoSize == 12) {
        PutLittle(info, uint64_t(l.width), 2);
        PutLittle(info, uint64_t(l.height), 2);
        PutLittle(info, 1, 2);
        PutLittle(info, uint64_t(l.bits), 2);
    } else {
        PutLittle(info, uint32_t(l.width), 4);
        PutLittle(info, uint32_t(l.height), 4);
        PutLittle(info, 1, 2);
        PutLittle(info, uint64_t(l.bits), 2);
        if (l.infoSize >= 40) {
            PutLittle(info, l.compression, 4);
            PutLittle(info, l.pixels.size(), 4);
            PutLittle(info, 2835, 4), PutLittle(info, 2835, 4);  // 72 dots an inch
            PutLittle(info, l.countColours ? l.palette.size() : 0, 4);
            PutLittle(info, 0, 4);  // all colours important
        }
        if (l.infoSize == 64) info.resize(64, 0);  // OS/2 2.x: units, rendering and encoding, all 0
        if (l.infoSize >= 52 && l.infoSize != 64) {
            for (int k = 0; k < (l.infoSize >= 56 ? 4 : 3); ++k) PutLittle(info, l.masks[size_t(k)], 4);
        }
        if (l.infoSize >= 108) {
            PutLittle(info, l.colourSpace, 4);
            // End points of red, green and blue (x, y, z in 2.30 fixed point), then three gammas.
            static const double kPrimaries[9] = {0.64, 0.33, 0.03, 0.30, 0.60, 0.10, 0.15, 0.06, 0.79};
            for (double p : kPrimaries) PutLittle(info, l.primaries ? uint32_t(p * (1 << 30)) : 0, 4);
            for (int k = 0; k < 3; ++k) PutLittle(info, 0, 4);
        }
        if (l.infoSize >= 124) {
            PutLittle(info, l.intent, 4);
            PutLittle(info, 0, 4), PutLittle(info, 0, 4);  // no profile
            PutLittle(info, 0, 4);
        }
    }
    if (l.infoSize == 40 && (l.compression == kBmpBitFields || l.compression == kBmpAlphaBitFields))
        for (int k = 0; k < (l.compression == kBmpAlphaBitFields ? 4 : 3); ++k)
            PutLittle(info, l.masks[size_t(k)], 4);
    for (uint32_t c : l.palette)
        PutLittle(info, c, l.infoSize == 12 ? 3 : 4);  // blue, green, red (, reserved)
    info.resize(info.size() + l.gap, 0);
    std::vector<uint8_t> file = {'B', 'M'};
    const size_t offset = 14 + info.size();
    PutLittle(file, offset + l.pixels.size(), 4);
    PutLittle(file, 0, 4);
    PutLittle(file, offset, 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), l.pixels.begin(), l.pixels.end());
    return file;
}

// An 18-byte TGA header without an image ID: a colour map of mapLength
// entries of entryBits when mapLength is not 0.
inline std::vector<uint8_t> TgaHeader(int imageType, int width, int height, int depth, int descriptor = 0,
                                      int mapLength = 0, int entryBits = 0) {
    std::vector<uint8_t> b = {0, uint8_t(mapLength ? 1 : 0), uint8_t(imageType), 0, 0};
    PutLittle(b, uint64_t(mapLength), 2);
    b.push_back(uint8_t(entryBits));
    PutLittle(b, 0, 4);
    PutLittle(b, uint64_t(width), 2);
    PutLittle(b, uint64_t(height), 2);
    b.push_back(uint8_t(depth));
    b.push_back(uint8_t(descriptor));
    return b;
}

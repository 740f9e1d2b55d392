// BMP, TGA and PNG files written byte for byte in the layouts image tools
// write, for the tests and the image fuzz target's seeds (tools/imageseeds).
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
//
//   cPngLayout p;                     // 8-bit grey
//   p.width = 4, p.height = 2, p.bitDepth = 4;
//   p.rows = PngRows(p, [](int x, int y, int channel) { return x * 5u; });  // y from the top
//   p.chunks = {{"tRNS", {0, 5}}};    // grey level 5 transparent
//   std::vector<uint8_t> png = PngFile(p);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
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

// A PNG as PIL, optimisers and image tools write it: IHDR, the chunks given
// (PLTE, tRNS, ...) before the pixels, one IDAT, IEND. The rows are the
// image's samples packed at its bit depth, top row first, without their
// filter bytes; PngFile gives each the filter byte 0 and stores them in a
// zlib stream of uncompressed blocks. An idat that is not empty is written
// as the IDAT's data instead, as it stands.
struct cPngLayout {
    int width = 1, height = 1;
    int bitDepth = 8;
    int colourType = 0;       // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;  // declared only: the rows are not rearranged
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> idat;
};

inline int PngChannels(int colourType) {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

inline void PutBig(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
}

// Rows of the picture: sample(x, y, channel) at the bit depth (16-bit
// samples big-endian), y from the top, each row's last byte filled with 0 bits.
inline std::vector<uint8_t> PngRows(const cPngLayout& l,
                                    const std::function<uint32_t(int x, int y, int channel)>& sample) {
    const int channels = PngChannels(l.colourType);
    std::vector<uint8_t> rows;
    for (int y = 0; y < l.height; ++y) {
        int bits = 0, filled = 0;
        for (int x = 0; x < l.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = sample(x, y, c);
                if (l.bitDepth >= 8) {
                    PutBig(rows, v, l.bitDepth / 8);
                    continue;
                }
                bits = bits << l.bitDepth | int(v & ((1u << l.bitDepth) - 1));
                filled += l.bitDepth;
                if (filled == 8) rows.push_back(uint8_t(bits)), bits = filled = 0;
            }
        if (filled) rows.push_back(uint8_t(bits << (8 - filled)));
    }
    return rows;
}

inline uint32_t PngCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// One chunk: its length, type, data and CRC.
inline void PutPngChunk(std::vector<uint8_t>& file, const std::string& type,
                        const std::vector<uint8_t>& data) {
    PutBig(file, data.size(), 4);
    const size_t start = file.size();
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data.begin(), data.end());
    PutBig(file, PngCrc(file.data() + start, file.size() - start), 4);
}

// A zlib stream holding data in uncompressed (stored) blocks.
inline std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(data.size() - at, 65535);
        z.push_back(at + n == data.size() ? 1 : 0);
        PutLittle(z, n, 2);
        PutLittle(z, n ^ 0xFFFF, 2);
        z.insert(z.end(), data.begin() + long(at), data.begin() + long(at + n));
        at += n;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) a = (a + v) % 65521, b = (b + a) % 65521;
    PutBig(z, uint64_t(b) << 16 | a, 4);
    return z;
}

inline std::vector<uint8_t> PngFile(const cPngLayout& l) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBig(header, uint32_t(l.width), 4);
    PutBig(header, uint32_t(l.height), 4);
    header.insert(header.end(), {uint8_t(l.bitDepth), uint8_t(l.colourType), 0, 0, uint8_t(l.interlaced)});
    PutPngChunk(file, "IHDR", header);
    for (const auto& chunk : l.chunks) PutPngChunk(file, chunk.first, chunk.second);
    std::vector<uint8_t> filtered;
    const size_t row = l.height > 0 ? l.rows.size() / size_t(l.height) : 0;
    for (int y = 0; y < l.height; ++y) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), l.rows.begin() + long(row * size_t(y)),
                        l.rows.begin() + long(row * size_t(y + 1)));
    }
    PutPngChunk(file, "IDAT", l.idat.empty() ? ZlibStored(filtered) : l.idat);
    PutPngChunk(file, "IEND", {});
    return file;
}

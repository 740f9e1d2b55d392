#include "resources/image_bmp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "resources/image_alpha.h"

namespace {

// Compressions of the info header.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6,
                   kCmyk = 11, kCmykRle8 = 12, kCmykRle4 = 13;

// The file header, the longest info header, four masks after a 40-byte one
// and a palette of 256 four-byte entries.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kHeadersMax = kFileHeaderSize + 124 + 16 + 256 * 4;

uint32_t U16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const unsigned char* p) { return U16(p) | U16(p + 2) << 16; }

bool KnownInfoSize(uint32_t size) {
    switch (size) {
        case 12:                // OS/2 1.x
        case 16:                // OS/2 2.x, its fields after the depth left out
        case 64:                // OS/2 2.x
        case 40:                // Windows 3
        case 52:                // V2: the red, green and blue masks in the header
        case 56:                // V3: and the alpha mask
        case 108:               // V4: and the colour space
        case 124: return true;  // V5: and the intent and profile
    }
    return false;
}
bool Os2Header(uint32_t size) { return size == 12 || size == 16 || size == 64; }

// The sides an info header of infoSize bytes gives (16 bits unsigned in OS/2
// 1.x, else 32 bits signed, a negative height for rows from the top); false
// for a side of 0 or a height of -2^31.
bool ReadSides(const unsigned char* info, uint32_t infoSize, int* width, int* height, bool* topDown) {
    int64_t w = 0, h = 0;
    if (infoSize == 12) {
        w = U16(info + 4);
        h = U16(info + 6);
    } else {
        w = int32_t(U32(info + 4));
        h = int32_t(U32(info + 8));
    }
    *topDown = h < 0;
    h = h < 0 ? -h : h;
    if (w < 1 || h < 1 || h > INT32_MAX) return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// One bit field: the channel is (pixel & mask) >> shift, of max + 1 levels.
struct cField {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // 0: no such channel

    // false for a mask that is not one run of bits within the pixel's bits.
    bool Set(uint32_t m, int bits) {
        mask = m;
        shift = 0;
        max = 0;
        if (m == 0) return true;
        if (bits < 32 && (m >> bits) != 0) return false;
        while (((m >> shift) & 1) == 0) ++shift;
        max = m >> shift;
        return (max & (max + 1)) == 0;
    }
    // The channel scaled to 8 bits, as FreeImage scales 5 and 6 bits.
    BYTE Value(uint32_t pixel) const {
        if (max == 0) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        return BYTE(max == 255 ? v : v * 255 / max);
    }
};

struct cBmpLayout {
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    int paletteEntries = 0;  // read from the file; the rest of the palette keeps its default
    int entryBytes = 4;      // 3 in OS/2 1.x files
    size_t paletteAt = 0;
    size_t pixelsAt = 0;
    bool fourthByteAlpha = false;  // 32 bits whose alpha no mask of the file gives

    size_t Stride() const { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }
    bool RunLength() const { return compression == kRle8 || compression == kRle4; }
    // Whether the available bytes from the pixel data on hold every uncompressed
    // pixel: every row whole, the last one without its padding.
    bool PixelsFit(size_t available) const {
        const size_t last = (size_t(width) * size_t(bits) + 7) / 8;
        size_t before = 0;
        return !__builtin_mul_overflow(Stride(), size_t(height) - 1, &before) && before <= available &&
               available - before >= last;
    }
    // Whether run-length codes in the available bytes can give the picture: a
    // code pair gives at most 255 pixels, or a row end the rest of its row
    // (moves and the picture's end give none), but a picture of up to
    // 256 x 256 pixels reads whatever its codes give.
    bool CodesFit(size_t available) const {
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        return pixels <= 65536 || pixels <= uint64_t(available / 2) * std::max<uint64_t>(255, uint64_t(width));
    }
};

// The layout the headers (the first n bytes of the file) describe; false
// for one that is not read, with *notRead naming a layout of BMP that holds
// together but is not read here (else it is left alone: a damaged file).
bool ParseHeaders(const unsigned char* h, size_t n, cBmpLayout* out, const char** notRead) {
    if (n < kFileHeaderSize + 4 || h[0] != 'B' || h[1] != 'M') return false;
    const unsigned char* info = h + kFileHeaderSize;
    const uint32_t infoSize = U32(info);
    if (!KnownInfoSize(infoSize) || n < kFileHeaderSize + infoSize) return false;
    cBmpLayout l;
    if (!ReadSides(info, infoSize, &l.width, &l.height, &l.topDown)) return false;
    uint32_t coloursUsed = 0;
    if (infoSize == 12) {
        l.bits = int(U16(info + 10));
        l.entryBytes = 3;
    } else {
        l.bits = int(U16(info + 14));
        if (infoSize >= 40) {
            l.compression = U32(info + 16);
            coloursUsed = U32(info + 32);
        }
    }

    const bool fields = l.compression == kBitFields || l.compression == kAlphaBitFields;
    const bool os2 = Os2Header(infoSize);
    switch (l.compression) {
        case kRgb:
            if (l.bits == 2 || l.bits == 64) *notRead = "BMP of 2 or 64 bits a pixel";
            if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
                return false;
            break;
        case kRle8:
            if (l.bits != 8) return false;
            break;
        case kRle4:
            if (l.bits != 4) return false;
            break;
        case kBitFields:  // OS/2 2.x: Huffman 1D
        case kAlphaBitFields:
            if (os2) *notRead = "OS/2 Huffman BMP";
            if (os2 || (l.bits != 16 && l.bits != 24 && l.bits != 32)) return false;
            break;
        case kJpeg: *notRead = os2 ? "OS/2 RLE24 BMP" : "BMP holding a JPEG"; return false;
        case kPng: *notRead = "BMP holding a PNG"; return false;
        case kCmyk:
        case kCmykRle8:
        case kCmykRle4: *notRead = "CMYK BMP"; return false;
        default: return false;
    }

    // Masks: in the header from V2 on (alpha from V3 on), the rest after it.
    size_t afterInfo = 0;
    if (fields) {
        const size_t count = l.compression == kAlphaBitFields ? 4 : 3;
        const size_t inHeader = infoSize >= 56 ? 4 : infoSize >= 52 ? 3 : 0;
        afterInfo = count > inHeader ? (count - inHeader) * 4 : 0;
        if (n < kFileHeaderSize + infoSize + afterInfo) return false;
        for (size_t k = 0; k < std::max(count, inHeader); ++k)
            l.masks[k] = U32(k < inHeader ? info + 40 + 4 * k : info + infoSize + 4 * (k - inHeader));
        // A header without an alpha field: 32-bit pixels keep their top byte as alpha.
        if (count == 3 && inHeader < 4 && l.bits == 32 &&
            ((l.masks[0] | l.masks[1] | l.masks[2]) >> 24) == 0) {
            l.masks[3] = 0xFF000000u;
            l.fourthByteAlpha = true;
        }
    } else if (l.bits == 16) {
        l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
    } else if (l.bits == 32) {  // the fourth byte kept as alpha
        l.masks[0] = 0x00FF0000, l.masks[1] = 0x0000FF00, l.masks[2] = 0x000000FF, l.masks[3] = 0xFF000000u;
        l.fourthByteAlpha = true;
    }
    cField field;
    for (uint32_t m : l.masks)
        if (!field.Set(m, l.bits)) return false;
    // Fields that share a bit, or that hold no colour at all, describe no picture.
    if (fields) {
        if ((l.masks[0] | l.masks[1] | l.masks[2]) == 0) return false;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (l.masks[a] & l.masks[b]) return false;
    }

    // The palette, and the pixel data at the offset the file header gives
    // when it lies past the info header, else right after the palette.
    int entries = 0;
    if (l.bits <= 8) {
        const int most = 1 << l.bits;
        entries = coloursUsed == 0 || coloursUsed > uint32_t(most) ? most : int(coloursUsed);
        l.paletteEntries = entries;
    } else {
        entries = int(std::min<uint32_t>(coloursUsed, 256));  // a palette the picture does not use
    }
    l.paletteAt = kFileHeaderSize + infoSize + afterInfo;
    const size_t offset = U32(h + 10);
    l.pixelsAt = offset >= kFileHeaderSize + infoSize ? offset : l.paletteAt + size_t(entries) * l.entryBytes;
    *out = l;
    return true;
}

// The bitmap the decoded picture goes into, with the file's palette:
// palettised, 16-bit 5-5-5 or 5-6-5 and 24-bit pictures and 32-bit ones in
// blue, green, red, alpha order as they lie in the file; other fields into
// 24 bits, or 32 with an alpha field.
struct cTarget {
    FIBITMAP* dib = nullptr;
    bool raw = false;  // the file's rows are the bitmap's
    cField fields[4];
};

cTarget NewTarget(const cBmpLayout& l, const unsigned char* headers, size_t n) {
    cTarget t;
    for (int k = 0; k < 4; ++k) t.fields[k].Set(l.masks[k], l.bits);
    const uint32_t* m = l.masks;
    if (l.bits == 16) {
        const bool is565 =
            m[0] == FI16_565_RED_MASK && m[1] == FI16_565_GREEN_MASK && m[2] == FI16_565_BLUE_MASK;
        const bool is555 =
            m[0] == FI16_555_RED_MASK && m[1] == FI16_555_GREEN_MASK && m[2] == FI16_555_BLUE_MASK;
        t.raw = (is565 || is555) && m[3] == 0;
        if (t.raw) t.dib = FreeImage_Allocate(l.width, l.height, 16, m[0], m[1], m[2]);
    } else if (l.bits == 32 || (l.bits == 24 && (m[0] | m[1] | m[2] | m[3]) != 0)) {
        const bool bgr = m[0] == 0x00FF0000 && m[1] == 0x0000FF00 && m[2] == 0x000000FF;
        t.raw = bgr && m[3] == (l.bits == 32 ? 0xFF000000u : 0);
        if (t.raw) t.dib = FreeImage_Allocate(l.width, l.height, l.bits);
    } else {
        t.raw = true;
        t.dib = FreeImage_Allocate(l.width, l.height, l.bits);
    }
    if (!t.raw) t.dib = FreeImage_Allocate(l.width, l.height, m[3] ? 32 : 24);
    if (!t.dib || l.paletteEntries == 0) return t;
    RGBQUAD* palette = FreeImage_GetPalette(t.dib);
    for (int k = 0; k < l.paletteEntries; ++k) {
        const size_t at = l.paletteAt + size_t(k) * l.entryBytes;
        if (at + 3 > n) break;
        palette[k].rgbBlue = headers[at];
        palette[k].rgbGreen = headers[at + 1];
        palette[k].rgbRed = headers[at + 2];
        if (l.entryBytes == 4 && at + 4 <= n) palette[k].rgbReserved = headers[at + 3];
    }
    return t;
}

// Reads up to size bytes; answers how many were read.
size_t ReadUpTo(FreeImageIO* io, fi_handle handle, void* to, size_t size) {
    return size == 0 ? 0 : io->read_proc(to, 1, unsigned(size), handle);
}

// The bitmap row of the file's row r.
int RowOf(const cBmpLayout& l, int r) { return l.topDown ? l.height - 1 - r : r; }

// Uncompressed rows as they lie in the file, straight into the bitmap.
void ReadRawRows(const cBmpLayout& l, FIBITMAP* dib, FreeImageIO* io, fi_handle handle, size_t available) {
    const size_t stride = l.Stride();
    if (!l.topDown && FreeImage_GetPitch(dib) == stride) {
        ReadUpTo(io, handle, FreeImage_GetBits(dib), std::min(available, stride * size_t(l.height)));
        return;
    }
    const size_t copied = std::min<size_t>(stride, FreeImage_GetPitch(dib));
    std::vector<BYTE> row(stride);
    for (int r = 0; r < l.height && available > 0; ++r) {
        const size_t got = ReadUpTo(io, handle, row.data(), std::min(available, stride));
        std::memcpy(FreeImage_GetScanLine(dib, RowOf(l, r)), row.data(), std::min(got, copied));
        if (got < stride) break;
        available -= got;
    }
}

// Uncompressed 16-, 24- or 32-bit pixels through their bit fields.
void ConvertRows(const cBmpLayout& l, const cTarget& t, const std::vector<BYTE>& data) {
    const size_t stride = l.Stride(), in = size_t(l.bits / 8);
    const int out = t.fields[3].max ? 4 : 3;
    for (int r = 0; r < l.height; ++r) {
        const size_t start = size_t(r) * stride;
        if (start >= data.size()) break;
        const int whole = int(std::min<size_t>(size_t(l.width), (data.size() - start) / in));
        const BYTE* src = data.data() + start;
        BYTE* dst = FreeImage_GetScanLine(t.dib, RowOf(l, r));
        for (int x = 0; x < whole; ++x, src += in, dst += out) {
            const uint32_t v = in == 2 ? U16(src) : in == 3 ? U16(src) | uint32_t(src[2]) << 16 : U32(src);
            dst[FI_RGBA_RED] = t.fields[0].Value(v);
            dst[FI_RGBA_GREEN] = t.fields[1].Value(v);
            dst[FI_RGBA_BLUE] = t.fields[2].Value(v);
            if (out == 4) dst[FI_RGBA_ALPHA] = t.fields[3].Value(v);
        }
    }
}

// Run-length codes of 8 or 4 bits into the palettised bitmap. Each code is
// two bytes: a count of pixels of one value (4 bits: two alternating ones),
// or 0 and an escape: 0 end of the row, 1 end of the picture, 2 a move right
// and up by the next two bytes, n above 2 that many pixels given one by one,
// padded to a whole number of 16-bit words.
void DecodeRunLength(const cBmpLayout& l, FIBITMAP* dib, const std::vector<BYTE>& data) {
    const bool four = l.compression == kRle4;
    const int width = l.width;
    const BYTE* d = data.data();
    const size_t size = data.size();
    int x = 0, row = 0;
    BYTE* line = FreeImage_GetScanLine(dib, RowOf(l, 0));
    auto put = [&](int value) {
        if (four)
            line[x / 2] = BYTE(x % 2 ? (line[x / 2] & 0xF0) | value : (line[x / 2] & 0x0F) | value << 4);
        else
            line[x] = BYTE(value);
        ++x;
    };
    auto moveTo = [&](int newRow) {
        row = newRow;
        if (row < l.height) line = FreeImage_GetScanLine(dib, RowOf(l, row));
    };
    size_t p = 0;
    while (row < l.height && size - p >= 2) {
        const int count = d[p], value = d[p + 1];
        p += 2;
        if (count > 0) {  // cut at the row's end
            const int n = std::min(count, width - x);
            for (int k = 0; k < n; ++k) put(four ? (k % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            moveTo(row + 1);
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (size - p < 2) return;
            x = std::min(x + d[p], width);
            moveTo(row + d[p + 1]);
            p += 2;
        } else {
            const size_t bytes = four ? size_t(value + 1) / 2 : size_t(value);
            const size_t given = std::min(bytes, size - p);
            const int n = std::min({value, width - x, int(four ? given * 2 : given)});
            for (int k = 0; k < n; ++k)
                put(four ? (k % 2 ? d[p + k / 2] & 15 : d[p + k / 2] >> 4) : d[p + k]);
            p += std::min(size - p, bytes + (bytes & 1));
        }
    }
}

// A 32-bit picture whose alpha no mask gave and whose fourth byte is 0 in
// every pixel (as GDI and many tools leave it) is an opaque picture: it
// becomes 24-bit.
FIBITMAP* OpaqueWhenNoAlphaIsSet(const cBmpLayout& l, FIBITMAP* dib) {
    return l.fourthByteAlpha ? OpaqueWhenAlphaClear(dib) : dib;
}

}  // namespace

bool BmpSize(const unsigned char* head, size_t n, int* width, int* height) {
    if (n < kBmpHeadSize || head[0] != 'B' || head[1] != 'M') return false;
    const uint32_t infoSize = U32(head + kFileHeaderSize);
    bool topDown = false;
    return KnownInfoSize(infoSize) && ReadSides(head + kFileHeaderSize, infoSize, width, height, &topDown);
}

FIBITMAP* ReadBmp(FreeImageIO* io, fi_handle handle, long fileSize, const char** notRead) {
    const char* unread = nullptr;
    if (notRead) *notRead = nullptr;
    if (fileSize <= 0) return nullptr;
    std::vector<BYTE> headers(std::min(kHeadersMax, size_t(fileSize)));
    cBmpLayout l;
    if (io->seek_proc(handle, 0, SEEK_SET) != 0 ||
        ReadUpTo(io, handle, headers.data(), headers.size()) != headers.size() ||
        !ParseHeaders(headers.data(), headers.size(), &l, &unread)) {
        if (notRead) *notRead = unread;
        return nullptr;
    }
    const size_t available = l.pixelsAt < size_t(fileSize) ? size_t(fileSize) - l.pixelsAt : 0;
    // Uncompressed pixels that the file cannot hold: a damaged or cut file,
    // refused before a bitmap of its sides is made.
    if (!l.RunLength() && !l.PixelsFit(available)) return nullptr;
    // Run-length codes that cannot give the picture: refused the same way.
    if (l.RunLength() && !l.CodesFit(available)) return nullptr;
    cTarget t = NewTarget(l, headers.data(), headers.size());
    if (!t.dib) return nullptr;
    if (available == 0 || io->seek_proc(handle, long(l.pixelsAt), SEEK_SET) != 0) return t.dib;
    if (t.raw && !l.RunLength()) {
        ReadRawRows(l, t.dib, io, handle, available);
        return OpaqueWhenNoAlphaIsSet(l, t.dib);
    }
    // Run-length codes take at most 4 bytes a pixel (a move of one pixel) and
    // 2 a row; beyond that a file holds only codes that draw nothing.
    const size_t pixels = size_t(l.width) * size_t(l.height);
    const size_t most = l.RunLength() ? pixels * 4 + size_t(l.height) * 2 + 2 : l.Stride() * size_t(l.height);
    std::vector<BYTE> data(std::min(available, most));
    data.resize(ReadUpTo(io, handle, data.data(), data.size()));
    if (l.RunLength()) {
        DecodeRunLength(l, t.dib, data);
        return t.dib;
    }
    ConvertRows(l, t, data);
    return OpaqueWhenNoAlphaIsSet(l, t.dib);
}

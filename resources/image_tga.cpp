#include "resources/image_tga.h"

#include <algorithm>
#include <cstring>

#include "resources/image_alpha.h"

namespace {

// Fields of the 18-byte header (little-endian).
struct cTgaHeader {
    int idLength, mapType, imageType;
    int mapFirst, mapLength, entryBits;
    int width, height, depth, descriptor;
};

cTgaHeader ReadHeader(const unsigned char* h) {
    cTgaHeader t;
    t.idLength = h[0];
    t.mapType = h[1];
    t.imageType = h[2];
    t.mapFirst = h[3] | h[4] << 8;
    t.mapLength = h[5] | h[6] << 8;
    t.entryBits = h[7];
    t.width = h[12] | h[13] << 8;
    t.height = h[14] | h[15] << 8;
    t.depth = h[16];
    t.descriptor = h[17];
    return t;
}

bool RunLength(const cTgaHeader& t) { return (t.imageType & 8) != 0; }
// Grey with alpha: 16 bits a pixel, grey then alpha, 8 attribute bits declared.
bool GreyAlpha(const cTgaHeader& t) { return (t.imageType & 7) == 3 && t.depth == 16; }
int AttributeBits(const cTgaHeader& t) { return t.descriptor & 0x0F; }
// True colour of 32 bits that declares no attribute bits: the fourth byte is
// no alpha (writers leave it 0), the picture is opaque RGB.
bool DropsFourthByte(const cTgaHeader& t) { return (t.imageType & 7) == 2 && t.depth == 32 && AttributeBits(t) == 0; }
// True colour of 16 bits with 1 attribute bit: 5-5-5 and a bit of alpha.
bool BitAlpha(const cTgaHeader& t) { return (t.imageType & 7) == 2 && t.depth == 16 && AttributeBits(t) == 1; }
int PixelBytes(const cTgaHeader& t) { return (t.depth + 7) / 8; }
size_t PixelOffset(const cTgaHeader& t) {
    return kTgaHeaderSize + size_t(t.idLength) + size_t(t.mapLength) * size_t((t.entryBits + 7) / 8);
}

// The colour of a 5-5-5 value, red in the high bits.
void Colour555(int v, BYTE* red, BYTE* green, BYTE* blue) {
    *red = BYTE(((v >> 10) & 31) * 255 / 31);
    *green = BYTE(((v >> 5) & 31) * 255 / 31);
    *blue = BYTE((v & 31) * 255 / 31);
}

// Palette entry i of a colour map of 15, 16, 24 or 32-bit entries; alpha in a.
RGBQUAD MapEntry(const unsigned char* p, int bits, BYTE* a) {
    RGBQUAD q = {};
    *a = 255;
    if (bits <= 16) {
        Colour555(p[0] | p[1] << 8, &q.rgbRed, &q.rgbGreen, &q.rgbBlue);
    } else {
        q.rgbBlue = p[0];
        q.rgbGreen = p[1];
        q.rgbRed = p[2];
        if (bits == 32) *a = p[3];
    }
    return q;
}

// The bitmap the picture goes into, its palette filled (a colour map, or a
// grey ramp for grey pictures); grey with alpha and 5-5-5 with an alpha bit go
// into 32 bits, 32 bits without attribute bits into 24.
FIBITMAP* NewBitmap(const cTgaHeader& t, const unsigned char* data) {
    const int kind = t.imageType & 7;
    const int bits = GreyAlpha(t) || BitAlpha(t) ? 32 : DropsFourthByte(t) ? 24 : PixelBytes(t) * 8;
    FIBITMAP* dib = t.depth <= 16 && kind == 2 && !BitAlpha(t)
                        ? FreeImage_Allocate(t.width, t.height, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK,
                                             FI16_555_BLUE_MASK)
                        : FreeImage_Allocate(t.width, t.height, bits);
    if (!dib || t.depth != 8) return dib;
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    if (kind == 3) {
        for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        return dib;
    }
    // Entry k of the map is the colour of index mapFirst + k.
    BYTE alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    const unsigned char* map = data + kTgaHeaderSize + t.idLength;
    const int entryBytes = (t.entryBits + 7) / 8;
    for (int k = 0; k < t.mapLength && t.mapFirst + k < 256; ++k)
        palette[t.mapFirst + k] = MapEntry(map + size_t(k) * entryBytes, t.entryBits, &alpha[t.mapFirst + k]);
    if (t.entryBits == 32) FreeImage_SetTransparencyTable(dib, alpha, 256);
    return dib;
}

// How a pixel of the file becomes one of the bitmap.
enum class cPixelForm { kCopy, kGreyAlpha, kDropFourth, kBitAlpha };

cPixelForm FormOf(const cTgaHeader& t) {
    if (GreyAlpha(t)) return cPixelForm::kGreyAlpha;
    if (DropsFourthByte(t)) return cPixelForm::kDropFourth;
    if (BitAlpha(t)) return cPixelForm::kBitAlpha;
    return cPixelForm::kCopy;
}

// Puts the pixels of the file, in its order, into the bitmap's rows; grey
// and alpha become the four bytes of a grey pixel with that alpha, 5-5-5 with
// its alpha bit four bytes of colour and an alpha of 0 or 255.
struct cPixelSink {
    FIBITMAP* dib;
    int width, height, bytes;  // bytes of a pixel in the file
    bool topDown, rightToLeft;
    cPixelForm form;
    int column = 0, row = 0;  // of the file's order
    BYTE* line = nullptr;     // the bitmap's row of the file's row

    bool Full() const { return row >= height; }
    long long Left() const { return static_cast<long long>(height - row) * width - column; }
    void Put(const unsigned char* pixel) {
        if (column == 0) line = FreeImage_GetScanLine(dib, topDown ? height - 1 - row : row);
        const int x = rightToLeft ? width - 1 - column : column;
        switch (form) {
            case cPixelForm::kGreyAlpha: {
                BYTE* to = line + size_t(x) * 4;
                to[FI_RGBA_RED] = to[FI_RGBA_GREEN] = to[FI_RGBA_BLUE] = pixel[0];
                to[FI_RGBA_ALPHA] = pixel[1];
                break;
            }
            case cPixelForm::kDropFourth: std::memcpy(line + size_t(x) * 3, pixel, 3); break;
            case cPixelForm::kBitAlpha: {
                const int v = pixel[0] | pixel[1] << 8;
                BYTE* to = line + size_t(x) * 4;
                Colour555(v, &to[FI_RGBA_RED], &to[FI_RGBA_GREEN], &to[FI_RGBA_BLUE]);
                to[FI_RGBA_ALPHA] = (v & 0x8000) ? 255 : 0;
                break;
            }
            case cPixelForm::kCopy:
                if (bytes == 3)
                    std::memcpy(line + size_t(x) * 3, pixel, 3);
                else if (bytes == 4)
                    std::memcpy(line + size_t(x) * 4, pixel, 4);
                else
                    std::memcpy(line + size_t(x) * bytes, pixel, size_t(bytes));
                break;
        }
        if (++column == width) {
            column = 0;
            ++row;
        }
    }
};

}  // namespace

bool IsTgaHeader(const unsigned char* h, size_t n, long long fileSize) {
    if (n < kTgaHeaderSize) return false;
    const cTgaHeader t = ReadHeader(h);
    if (t.width == 0 || t.height == 0) return false;
    if (t.mapType == 0) {
        if (t.mapFirst != 0 || t.mapLength != 0 || t.entryBits != 0) return false;
    } else if (t.mapType == 1) {
        if (t.mapFirst >= t.mapLength) return false;
        if (t.entryBits != 15 && t.entryBits != 16 && t.entryBits != 24 && t.entryBits != 32) return false;
    } else {
        return false;
    }
    bool depthFits = false;
    switch (t.imageType) {
        case 1:  // colour-mapped, plain and run-length
        case 9: depthFits = t.mapType == 1 && t.depth == 8; break;
        case 2:  // true colour
        case 10: depthFits = t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32; break;
        case 3:  // grey
        case 11: depthFits = t.depth == 8 || (t.depth == 16 && (t.descriptor & 0x0F) == 8); break;
    }
    if (!depthFits) return false;
    const long long pixelBytes =
        RunLength(t) ? 1 : static_cast<long long>(t.width) * t.height * PixelBytes(t);
    return static_cast<long long>(PixelOffset(t)) + pixelBytes <= fileSize;
}

void TgaSize(const unsigned char* h, int* width, int* height) {
    const cTgaHeader t = ReadHeader(h);
    *width = t.width;
    *height = t.height;
}

size_t TgaLargestFile(const unsigned char* h) {
    const cTgaHeader t = ReadHeader(h);
    const size_t pixels = size_t(t.width) * size_t(t.height);
    return PixelOffset(t) + pixels * size_t(PixelBytes(t) + (RunLength(t) ? 1 : 0));
}

namespace {

// Walks the run-length packets from p to end, at most `left` pixels in all:
// a count byte (low 7 bits + 1 pixels), then one pixel repeated (top bit set)
// or that many pixels. emit(pixel, n, repeat) is called for each packet whose
// data is all there; answers the pixels the packets give.
template <class Emit>
long long WalkPackets(const unsigned char* p, const unsigned char* end, size_t bytes, long long left,
                      Emit emit) {
    long long given = 0;
    while (given < left && p < end) {
        const bool repeat = (*p & 0x80) != 0;
        const long long n = std::min<long long>((*p & 0x7F) + 1, left - given);
        ++p;
        const long long stored = repeat ? 1 : n;
        if (static_cast<long long>(end - p) < stored * static_cast<long long>(bytes)) break;
        emit(p, n, repeat);
        p += size_t(stored) * bytes;
        given += n;
    }
    return given;
}

// An 8-bit grey bitmap of the grey channel of a 32-bit one (released).
FIBITMAP* GreyOnly(FIBITMAP* dib) {
    const int width = int(FreeImage_GetWidth(dib)), height = int(FreeImage_GetHeight(dib));
    FIBITMAP* grey = FreeImage_Allocate(width, height, 8);
    if (!grey) return dib;
    RGBQUAD* palette = FreeImage_GetPalette(grey);
    for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    for (int y = 0; y < height; ++y) {
        const BYTE* from = FreeImage_GetScanLine(dib, y);
        BYTE* to = FreeImage_GetScanLine(grey, y);
        for (int x = 0; x < width; ++x) to[x] = from[4 * x + FI_RGBA_RED];
    }
    FreeImage_Unload(dib);
    return grey;
}

// An alpha channel that is 0 in every pixel is none: the picture is opaque
// (RGB, grey for grey with alpha; a colour map's alpha no longer applies).
FIBITMAP* WithoutClearAlpha(const cTgaHeader& t, FIBITMAP* dib) {
    if (FreeImage_GetBPP(dib) == 32)
        return GreyAlpha(t) && AlphaClearInEveryPixel(dib) ? GreyOnly(dib) : OpaqueWhenAlphaClear(dib);
    if (FreeImage_GetBPP(dib) != 8 || !FreeImage_IsTransparent(dib)) return dib;
    const BYTE* alpha = FreeImage_GetTransparencyTable(dib);
    const int entries = FreeImage_GetTransparencyCount(dib);
    for (int y = 0; y < t.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < t.width; ++x)
            if (row[x] >= entries || alpha[row[x]] != 0) return dib;
    }
    FreeImage_SetTransparent(dib, FALSE);
    return dib;
}

}  // namespace

FIBITMAP* DecodeTga(const unsigned char* data, size_t size) {
    if (!data || !IsTgaHeader(data, size, static_cast<long long>(size))) return nullptr;
    const cTgaHeader t = ReadHeader(data);
    const size_t bytes = size_t(PixelBytes(t));
    const long long pixels = static_cast<long long>(t.width) * t.height;
    const unsigned char* p = data + PixelOffset(t);
    const unsigned char* end = data + size;
    // Packets that end before the picture does: refused before it is made.
    auto count = [](const unsigned char*, long long, bool) {};
    if (RunLength(t) && WalkPackets(p, end, bytes, pixels, count) < pixels) return nullptr;
    FIBITMAP* dib = NewBitmap(t, data);
    if (!dib) return nullptr;
    const bool topDown = (t.descriptor & 0x20) != 0, rightToLeft = (t.descriptor & 0x10) != 0;
    cPixelSink sink = {dib, t.width, t.height, int(bytes), topDown, rightToLeft, FormOf(t)};
    if (!RunLength(t)) {
        while (!sink.Full()) {  // the header check saw every pixel in the file
            sink.Put(p);
            p += bytes;
        }
    } else {
        WalkPackets(p, end, bytes, pixels,
                    [&sink, bytes](const unsigned char* pixel, long long n, bool repeat) {
                        for (long long k = 0; k < n; ++k)
                            sink.Put(repeat ? pixel : pixel + size_t(k) * bytes);
                    });
    }
    return WithoutClearAlpha(t, dib);
}

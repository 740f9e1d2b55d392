// Frame conversion to ARGB (bytes A, R, G, B), top row first.
//
// Every source row is checked against the frame's byte count before any pixel
// is read, and each destination pixel takes the nearest source pixel, so a
// camera that gives another size than asked still fills the destination.
// YUYV is BT.601 video range in 8-bit fixed point; MJPEG frames are decoded
// with FreeImage (header first, so a huge image is refused before decoding).
#include "engine/capture.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool SideInRange(int side) { return side >= 1 && side <= kMaxCaptureSide; }

uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Nearest source index for each destination index.
std::vector<int> NearestMap(int from, int to) {
    std::vector<int> map(static_cast<size_t>(to));
    for (int i = 0; i < to; i++) map[size_t(i)] = int(int64_t(i) * from / to);
    return map;
}

// How the bytes of a row cover its pixels.
struct RawLayout {
    int pixelBytes;  // bytes of one pixel (YUYV: of a pair, covering two pixels)
    int pixelsPer;   // pixels per pixelBytes
};

RawLayout LayoutOf(eCaptureFormat format) {
    return format == kCaptureYUYV ? RawLayout{4, 2} : RawLayout{4, 1};
}

inline void PutYuv(uint8_t* out, int y, int u, int v) {
    const int c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
    out[0] = 255;
    out[1] = Clamp255((c + 409 * e) >> 8);
    out[2] = Clamp255((c - 100 * d - 208 * e) >> 8);
    out[3] = Clamp255((c + 516 * d) >> 8);
}

int ConvertRaw(const CaptureFrame& f, uint8_t* argb, int width, int height) {
    if (!SideInRange(f.width) || !SideInRange(f.height) || !f.pixels) return 0;
    const RawLayout layout = LayoutOf(f.format);
    const size_t rowBytes =
        size_t((f.width + layout.pixelsPer - 1) / layout.pixelsPer) * size_t(layout.pixelBytes);
    const size_t stride = f.stride == 0 ? rowBytes : size_t(f.stride);
    if (f.stride < 0 || stride < rowBytes) return 0;
    if (f.size < stride * size_t(f.height - 1) + rowBytes) return 0;

    const std::vector<int> xs = NearestMap(f.width, width), ys = NearestMap(f.height, height);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = f.pixels + stride * size_t(ys[size_t(y)]);
        uint8_t* out = argb + size_t(y) * size_t(width) * 4;
        switch (f.format) {
            case kCaptureARGB32:
                for (int x = 0; x < width; x++, out += 4)
                    std::memcpy(out, row + size_t(xs[size_t(x)]) * 4, 4);
                break;
            case kCaptureBGR32:
            case kCaptureXBGR32:
                for (int x = 0; x < width; x++, out += 4) {
                    const uint8_t* p = row + size_t(xs[size_t(x)]) * 4;
                    out[0] = 255;
                    out[1] = p[2];
                    out[2] = p[1];
                    out[3] = p[0];
                }
                break;
            case kCaptureYUYV:
                if (width == f.width) {
                    // Same width: each pair's chroma once for its two pixels.
                    for (int x = 0; x + 1 < width; x += 2, out += 8, row += 4) {
                        PutYuv(out, row[0], row[1], row[3]);
                        PutYuv(out + 4, row[2], row[1], row[3]);
                    }
                    if (width & 1) PutYuv(out, row[0], row[1], row[3]);
                    break;
                }
                for (int x = 0; x < width; x++, out += 4) {
                    const int sx = xs[size_t(x)];
                    const uint8_t* p = row + size_t(sx / 2) * 4;
                    PutYuv(out, p[(sx & 1) * 2], p[1], p[3]);
                }
                break;
            default: return 0;
        }
    }
    return 1;
}

// The JPEG's pixels, once FreeImage has read them, as 24-bit rows.
int ConvertJpeg(const CaptureFrame& f, uint8_t* argb, int width, int height) {
    // Every JPEG starts with its SOI marker; anything else is not given to the decoder.
    if (!f.pixels || f.size < 4 || f.size > 0x7fffffff || f.pixels[0] != 0xFF || f.pixels[1] != 0xD8)
        return 0;
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(f.pixels), DWORD(f.size));
    if (!memory) return 0;
    int done = 0;
    FIBITMAP* header = FreeImage_LoadFromMemory(FIF_JPEG, memory, FIF_LOAD_NOPIXELS);
    const bool fits = header && SideInRange(int(FreeImage_GetWidth(header))) &&
                      SideInRange(int(FreeImage_GetHeight(header)));
    if (header) FreeImage_Unload(header);
    FIBITMAP* image = nullptr;
    if (fits && FreeImage_SeekMemory(memory, 0, SEEK_SET))
        image = FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_FAST);
    if (image && FreeImage_GetBPP(image) != 24) {
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(image);
        FreeImage_Unload(image);
        image = rgb;
    }
    if (image) {
        const int w = int(FreeImage_GetWidth(image)), h = int(FreeImage_GetHeight(image));
        const std::vector<int> xs = NearestMap(w, width), ys = NearestMap(h, height);
        for (int y = 0; y < height; y++) {
            // FreeImage keeps the bottom row first.
            const BYTE* row = FreeImage_GetScanLine(image, h - 1 - ys[size_t(y)]);
            uint8_t* out = argb + size_t(y) * size_t(width) * 4;
            for (int x = 0; x < width; x++, out += 4) {
                const BYTE* p = row + size_t(xs[size_t(x)]) * 3;
                out[0] = 255;
                out[1] = p[FI_RGBA_RED];
                out[2] = p[FI_RGBA_GREEN];
                out[3] = p[FI_RGBA_BLUE];
            }
        }
        FreeImage_Unload(image);
        done = 1;
    }
    FreeImage_CloseMemory(memory);
    return done;
}

}  // namespace

int ConvertFrameToARGB(const CaptureFrame& frame, uint8_t* argb, int width, int height) {
    if (!argb || !SideInRange(width) || !SideInRange(height)) return 0;
    switch (frame.format) {
        case kCaptureARGB32:
        case kCaptureYUYV:
        case kCaptureBGR32:
        case kCaptureXBGR32: return ConvertRaw(frame, argb, width, height);
        case kCaptureMJPEG: return ConvertJpeg(frame, argb, width, height);
        default: return 0;
    }
}

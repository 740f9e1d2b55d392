// Number and pixel utilities (see pixels.h).
#include "engine/pixels.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// ---- numbers -------------------------------------------------------------------------------

void SwapBytes32(void* fourBytes) {
    // Swapping the outer pair and then the inner pair reverses the byte order, so bytes A B C D
    // become D C B A; a second call restores them.
    auto* b = static_cast<uint8_t*>(fourBytes);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void SwapBytes16(void* twoBytes) {
    auto* b = static_cast<uint8_t*>(twoBytes);
    std::swap(b[0], b[1]);
}

int LargestPowerOfTwoAtMost(int n) {
    // Starting at the smallest side makes an n below 64 answer 64. The ladder ascends, so the last
    // side not above n wins: n = 300 passes 64, 128 and 256 and answers 256.
    int side = kTextureSides[0];
    for (int s : kTextureSides)
        if (s <= n) side = s;
    return side;
}

int RoundUpToTextureSize(int& size, int limit) {
    // A negative limit is kept as given and later makes the call answer 0 with size unchanged.
    if (limit == 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    for (int side : kTextureSides) {
        // The first side not skipped is the smallest one at least size: size 300 with limit 2048
        // stops at 512, sets size to 512 and answers 1.
        if (side < size) continue;
        // Without a usable limit nothing fits; the size is left as it was.
        if (limit <= 0) return 0;
        // Size is clamped to the limit even when the side exceeds it: size 3000 with limit 2048
        // picks 4096, sets size to 2048 and answers 0.
        size = std::min(side, limit);
        return side <= limit ? 1 : 0;
    }
    // Reached only when size is above 4096; size stays as it was.
    return 0;
}

// ---- pixels --------------------------------------------------------------------------------

void SwapRedBlue(uint8_t* pixels, size_t size, int bytesPerPixel) {
    if (pixels == nullptr || bytesPerPixel < 3) return;
    size_t step = size_t(bytesPerPixel);
    // The at + step <= size test stops before a trailing partial pixel: size 10 with 4 bytes per
    // pixel swaps the pixels at 0 and 4 and leaves bytes 8 and 9.
    for (size_t at = 0; at + step <= size; at += step) std::swap(pixels[at], pixels[at + 2]);
}

void ResampleRows(const uint8_t* image, int sw, int sh, int bytesPerPixel, int dw, int dh, int firstRow,
                  int rows, uint8_t* out) {
    // At most 4 channels fit the sums array of AreaSumRows; bytes past the fourth of wider pixels
    // are never written in out.
    const int count = std::min(bytesPerPixel, 4);
    AreaSumRows(image, sw, sh, bytesPerPixel, 0, count, dw, dh, firstRow, rows,
                [&](int x, int y, const double* sums, double area) {
                    // Row 0 of out is row firstRow, so y is made relative before it picks a row.
                    uint8_t* p =
                        out + (size_t(y - firstRow) * size_t(dw) + size_t(x)) * size_t(bytesPerPixel);
                    // Each channel is the weighted mean rounded half up and capped at 255: sums
                    // 255 over area 2 give 127.5, stored as 128.
                    for (int c = 0; c < count; c++)
                        p[c] = uint8_t(std::min(255.0, std::floor(sums[c] / area + 0.5)));
                });
}

void FlipImageVertically(uint8_t* pixels, int width, int height, int bytesPerPixel) {
    if (pixels == nullptr || width <= 0 || height <= 1 || bytesPerPixel <= 0) return;
    size_t row = size_t(width) * size_t(bytesPerPixel);
    // Only the first height / 2 rows are swapped with their mirror: height 5 swaps rows 0 and 4,
    // then 1 and 3, and row 2 stays.
    for (int k = 0; k < height / 2; ++k) {
        uint8_t* a = pixels + row * size_t(k);
        uint8_t* b = pixels + row * size_t(height - 1 - k);
        std::swap_ranges(a, a + row, b);
    }
}

void MirrorImageHorizontally(uint8_t* pixels, int width, int height, int bytesPerPixel) {
    if (pixels == nullptr || width <= 1 || height <= 0) return;
    if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return;
    size_t bpp = size_t(bytesPerPixel);
    size_t row = size_t(width) * bpp;
    for (int y = 0; y < height; ++y) {
        uint8_t* line = pixels + row * size_t(y);
        // Whole pixels are exchanged, so channel order within each pixel is kept: width 4 swaps
        // pixels 0 and 3, then 1 and 2.
        for (int x = 0; x < width / 2; ++x)
            std::swap_ranges(line + size_t(x) * bpp, line + size_t(x + 1) * bpp,
                             line + size_t(width - 1 - x) * bpp);
    }
}

/* Not called by the engine itself. */

void QuaternionToEuler(double angles[3], double a, double b, double c, double d) {
    const double kDegrees = 57.29577951307855;
    angles[0] = std::atan2(2 * (a * d + b * c), -a * a - b * b + c * c + d * d) * kDegrees;
    angles[1] = std::asin(-2 * (a * c - b * d)) * kDegrees;
    angles[2] = std::atan2(2 * (c * d + a * b), a * a - b * b - c * c + d * d) * kDegrees;
}

uint8_t SignedUnitToByte(float v) {
    // Maps -1 to 0 and 1 to 255; v = 0 gives 127.5, truncated to 127.
    float scaled = (v + 1.0f) * 0.5f * 255.0f;
    // Outside the int range (or NaN) the truncation would be undefined.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    // Values beyond the byte range wrap instead of clamping: v = 1.1 gives 267.75, truncated to
    // 267, whose low 8 bits are 11.
    return uint8_t(int32_t(scaled) & 0xFF);
}

void SwapRedBlue32(uint8_t* pixels, size_t size) { SwapRedBlue(pixels, size, 4); }

void PutPixel24(uint8_t* pixels, int width, int x, int y, const uint8_t rgb[3]) {
    // The position (2, 1) in an image 10 pixels wide starts at byte (2 + 10) * 3 = 36.
    std::memcpy(pixels + (size_t(x) + size_t(y) * size_t(width)) * 3, rgb, 3);
}

void GetPixel24(const uint8_t* pixels, int width, int x, int y, uint8_t rgb[3]) {
    std::memcpy(rgb, pixels + (size_t(x) + size_t(y) * size_t(width)) * 3, 3);
}

std::vector<uint8_t> HeightToNormalMap(const uint8_t* heights, int width, int height) {
    std::vector<uint8_t> normals;
    if (heights == nullptr || width <= 0 || height <= 0) return normals;
    size_t w = size_t(width), h = size_t(height);
    normals.resize(w * h * 3);
    // Only the first byte of each 3-byte height pixel is read, scaled to 0..1.
    auto at = [&](size_t x, size_t y) { return float(heights[(y * w + x) * 3]) / 255.0f; };
    for (size_t y = 0; y < h; ++y) {
        // Neighbour rows wrap around: for y = 0 the row above is h - 1; adding h before
        // subtracting keeps the unsigned index from going below zero.
        size_t up = (y + h - 1) % h, down = (y + 1) % h;
        for (size_t x = 0; x < w; ++x) {
            size_t left = (x + w - 1) % w, right = (x + 1) % w;
            float gx = (at(right, up) + 2 * at(right, y) + at(right, down)) -
                       (at(left, up) + 2 * at(left, y) + at(left, down));
            float gy = (at(left, up) + 2 * at(x, up) + at(right, up)) -
                       (at(left, down) + 2 * at(x, down) + at(right, down));
            // u is 1 over the length of (gx, gy, 1), so gx * u, gy * u and u make a unit vector;
            // flat ground (gx = gy = 0) gives u = 1.
            float u = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
            uint8_t* out = &normals[(y * w + x) * 3];
            // Each component in -1..1 becomes (c + 1) / 2 * 255, truncated; flat ground gives 127,
            // 127, 255.
            out[0] = uint8_t(int((1.0f - gx * u) * 0.5f * 255.0f));
            out[1] = uint8_t(int((1.0f - gy * u) * 0.5f * 255.0f));
            out[2] = uint8_t(int((1.0f + u) * 0.5f * 255.0f));
        }
    }
    return normals;
}

void SetRect(int16_t rect[4], int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // The arguments come left, top, right, bottom but are stored top, left, bottom, right.
    rect[0] = top;
    rect[1] = left;
    rect[2] = bottom;
    rect[3] = right;
}

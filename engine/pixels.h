// Number and pixel utilities shared by the engine, the readers and the effects.
//
// Stateless free functions. Pixel functions work in place on image buffers: rows bottom-up,
// no gaps between rows, B bytes per pixel. RoundUpToTextureSize with limit 0 reads
// GL_MAX_TEXTURE_SIZE and needs a current context; everything else is plain C++.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// ---- numbers -------------------------------------------------------------------------------

// In-place byte-order swaps for the model reader.
void SwapBytes32(void* fourBytes);
void SwapBytes16(void* twoBytes);

// The texture-size ladder 64, 128, ..., 4096.
constexpr int kTextureSides[7] = {64, 128, 256, 512, 1024, 2048, 4096};

// Largest side of the ladder not above n; 64 when n is below 64.
int LargestPowerOfTwoAtMost(int n);

// size := min(P, limit) with P the first side >= size; answers 1 when P <= limit, else 0.
// limit 0 means GL_MAX_TEXTURE_SIZE (needs a current context). A size above 4096 is left
// and answers 0.
int RoundUpToTextureSize(int& size, int limit);

// ---- pixels --------------------------------------------------------------------------------

// For B >= 3: exchanges bytes 0 and 2 of every whole pixel in the first `size` bytes.
// B below 3: nothing.
void SwapRedBlue(uint8_t* pixels, size_t size, int bytesPerPixel);

// Exchanges row k with row height-1-k (rows of width * B bytes); a middle row stays.
void FlipImageVertically(uint8_t* pixels, int width, int height, int bytesPerPixel);

// Reverses the pixels of every row, each pixel's bytes kept in order; only B of 1, 3 and 4,
// any other count leaves the image unchanged.
void MirrorImageHorizontally(uint8_t* pixels, int width, int height, int bytesPerPixel);

// Resampling by area. Laid over an sw x sh image (B bytes a pixel), pixel (x, y) of a dw x dh
// image covers the texels from x sw / dw to (x + 1) sw / dw across and likewise up; each
// texel counts by the share of it under the pixel. For rows firstRow .. firstRow + rows - 1,
// sink(x, y, sums, area) gets the weighted sums of channels first .. first + count - 1
// (count at most 4) and the area they were taken over: a side halved gives (a + b + c + d)
// over 4.
template <class Sink>
void AreaSumRows(const uint8_t* image, int sw, int sh, int bytesPerPixel, int first, int count, int dw,
                 int dh, int firstRow, int rows, Sink&& sink) {
    struct Span {
        int first, last;
        double from, to;  // the pixel's footprint in texels
    };
    auto span = [](int k, int texels, int n) {
        const double from = double(k) * texels / n, to = double(k + 1) * texels / n;
        return Span{int(from), std::min(texels - 1, int(std::ceil(to)) - 1), from, to};
    };
    auto overlap = [](const Span& s, int i) { return std::min(s.to, i + 1.0) - std::max(s.from, double(i)); };
    std::vector<Span> columns(size_t(dw > 0 ? dw : 0));
    for (int x = 0; x < dw; x++) columns[size_t(x)] = span(x, sw, dw);
    for (int y = firstRow; y < firstRow + rows; y++) {
        const Span sy = span(y, sh, dh);
        for (int x = 0; x < dw; x++) {
            const Span& sx = columns[size_t(x)];
            double sums[4] = {0, 0, 0, 0}, area = 0;
            for (int j = sy.first; j <= sy.last; j++) {
                const double wy = overlap(sy, j);
                const uint8_t* row = image + size_t(j) * size_t(sw) * size_t(bytesPerPixel) + first;
                for (int i = sx.first; i <= sx.last; i++) {
                    const double a = overlap(sx, i) * wy;
                    const uint8_t* t = row + size_t(i) * size_t(bytesPerPixel);
                    for (int c = 0; c < count; c++) sums[c] += a * t[c];
                    area += a;
                }
            }
            sink(x, y, sums, area);
        }
    }
}

// Rows firstRow .. firstRow + rows - 1 of the area resampling of an sw x sh image to dw x dh,
// each byte rounded to nearest, into `out` (tightly packed rows of dw pixels, the first of
// them row firstRow).
void ResampleRows(const uint8_t* image, int sw, int sh, int bytesPerPixel, int dw, int dh, int firstRow,
                  int rows, uint8_t* out);

/* Not called by the engine itself. */

// Euler angles in degrees from the quaternion (a, b, c, d).
void QuaternionToEuler(double angles[3], double a, double b, double c, double d);

// A value in -1..1 as a byte: trunc((v + 1) * 0.5 * 255), low 8 bits.
uint8_t SignedUnitToByte(float v);

// The 4-byte form: exchanges bytes 0 and 2 of every whole 4-byte pixel.
void SwapRedBlue32(uint8_t* pixels, size_t size);

// 3-byte pixel at (x, y) of an image `width` pixels wide (byte offset (x + y * width) * 3).
void PutPixel24(uint8_t* pixels, int width, int x, int y, const uint8_t rgb[3]);
void GetPixel24(const uint8_t* pixels, int width, int x, int y, uint8_t rgb[3]);

// Normal map (3 bytes per pixel) of a height map of 3-byte pixels (height = first byte / 255),
// Sobel gradients with neighbours taken cyclically. Empty when a side is not positive or
// heights is null.
std::vector<uint8_t> HeightToNormalMap(const uint8_t* heights, int width, int height);

// A rectangle of four int16 stored as top, left, bottom, right.
void SetRect(int16_t rect[4], int16_t left, int16_t top, int16_t right, int16_t bottom);

// Number and pixel utilities shared by the engine, the readers and the effects.
//
// Stateless free functions. Pixel functions work in place on image buffers: rows bottom-up,
// no gaps between rows, B bytes per pixel. RoundUpToTextureSize with limit 0 reads
// GL_MAX_TEXTURE_SIZE and needs a current context; everything else is plain C++.
#pragma once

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

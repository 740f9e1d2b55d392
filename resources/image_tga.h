// TGA reading of the engine's own. FreeImage's TGA decoder writes past its
// pixels when a run-length file's runs overrun the picture and reads past its
// data when the file is short, so TGA files never reach it: they are decoded
// here into the bitmaps FreeImage's decoder makes (8-bit palettised for
// colour-mapped and grey pictures, 16-bit 5-5-5, 24-bit and 32-bit), which the
// image reader then treats as it treats every other decoded image. Grey with
// alpha, which FreeImage refuses, becomes 32-bit grey with its alpha, as a
// grey PNG with alpha does.
#pragma once

#include <FreeImage.h>

#include <cstddef>

// Length of a TGA header, the only part a format check looks at.
constexpr size_t kTgaHeaderSize = 18;

// TGA has no signature: true when the header's n bytes, of a file of fileSize
// bytes, hold together as a picture that DecodeTga reads: an image type of
// colour-mapped, true colour or grey, plain or run-length; a colour map
// exactly when one is declared (its five fields zero otherwise, as writers
// leave them); sides above 0; a pixel depth of its kind (8 for colour-mapped
// and grey, 16 for grey with 8 attribute bits of alpha, 15, 16, 24 or 32 for
// true colour); and a file that holds the image ID, the colour map and pixel
// data after them (all of it when uncompressed).
bool IsTgaHeader(const unsigned char* header, size_t n, long long fileSize);

// The sides a TGA header declares.
void TgaSize(const unsigned char* header, int* width, int* height);

// The most bytes a picture with this header can take: header, ID, colour map
// and pixels (run-length at its worst, one packet per pixel).
size_t TgaLargestFile(const unsigned char* header);

// Decodes a whole TGA file of size bytes (its header accepted by IsTgaHeader)
// into a bitmap, rows bottom-up whatever the file's origin. nullptr when the
// pixel data ends before the picture does (run-length packets are counted
// before the bitmap is made); runs that overrun the picture are cut at its
// end. An alpha that is 0 in every pixel (attribute bits, grey with alpha, a
// colour map's fourth bytes) is no alpha: the picture comes out opaque, grey
// with alpha as grey.
FIBITMAP* DecodeTga(const unsigned char* data, size_t size);

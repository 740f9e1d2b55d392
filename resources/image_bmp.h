// BMP reading of the engine's own. FreeImage's BMP decoder refuses the info
// headers that most tools write today (V4 and V5, also V2, V3 and OS/2 2.x),
// so BMP files never reach it: they are decoded here into the bitmaps its
// decoder makes for the headers it reads (palettised at 1, 4 and 8 bits with
// the file's palette, 16-bit 5-5-5 or 5-6-5, 24-bit and 32-bit keeping the
// fourth byte as alpha), which the image reader then treats as it treats
// every other decoded image. Other bit fields become 24-bit, or 32-bit when
// an alpha mask is given. A 32-bit file without an alpha mask whose fourth
// bytes are all 0 is opaque, as its writer meant: it becomes 24-bit.
//
// Read: info headers of 12 bytes (OS/2 1.x), 16 and 64 (OS/2 2.x), 40, 52,
// 56, 108 and 124 (Windows 3 to V5); 1, 4, 8, 16, 24 and 32 bits per pixel;
// uncompressed, RLE8, RLE4, bit fields and bit fields with alpha; rows
// bottom-up or top-down. Refused: embedded JPEG and PNG, OS/2 Huffman and
// RLE24, other depths and compressions, masks that are not one run of bits,
// bit fields that share a bit or give no colour.
// Colour spaces and colour profiles are not applied.
#pragma once

#include <FreeImage.h>

#include <cstddef>

// Bytes of the start of a BMP file that BmpSize looks at: the file header and
// the info header's size and sides.
constexpr size_t kBmpHeadSize = 26;

// The sides of the picture from the first n bytes of a file that starts with
// "BM"; false when its info header is not one ReadBmp reads or a side is 0.
bool BmpSize(const unsigned char* head, size_t n, int* width, int* height);

// Decodes the BMP file behind io (fileSize bytes, its head accepted by
// BmpSize) into a bitmap, rows bottom-up whatever the file's order. Reads the
// headers and then at most the bytes the picture can take from the pixel
// data's offset on. An uncompressed file must hold every pixel (the last
// row's padding may be missing): else it is refused before its bitmap is
// made; so is a run-length picture of more than 256 x 256 pixels whose codes
// cannot give them (255 pixels a code pair at most). Run-length codes and
// runs that reach past a row or the picture are cut there, and the pixels
// they do not give are left 0. nullptr for a
// layout that is not read or a damaged file; notRead, when given, then names
// a layout that holds together but is not read here ("BMP holding a JPEG"),
// and is null for a damaged file.
FIBITMAP* ReadBmp(FreeImageIO* io, fi_handle handle, long fileSize, const char** notRead = nullptr);

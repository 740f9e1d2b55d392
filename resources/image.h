// Image files: reading through FreeImage into the engine's image buffer, and
// writing uncompressed TGA files.
//
// An image buffer is one malloc'd block that the caller frees with free():
// height rows of width * bytesPerPixel bytes, bottom row first, channels red,
// green, blue (, alpha) for 3 and 4 bytes per pixel, 1 byte for grey images.
// Every row is a multiple of 4 bytes long (narrow images are widened).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cEngine;
struct cStagedFile;

// Size of the path buffers the image readers work on (255 characters + zero).
constexpr size_t kImagePathSize = 256;

// Largest side (texture slots hold sizes in 16 bits) and largest pixel count
// of an image the readers decode.
constexpr int kMaxImageSide = 32767;
constexpr long long kMaxImagePixels = 64ll << 20;

// 1 when an image of width x height may be decoded: both sides from 1 to
// kMaxImageSide and to sideLimit (when above 0), at most kMaxImagePixels.
bool ImageSizeAllowed(long long width, long long height, int sideLimit);

// Reads one image file. Only JPEG and PNG (known by their signatures, decoded
// by FreeImage), BMP (known by its signature, decoded by image_bmp) and TGA
// (known by its header, having no signature; decoded by image_tga) are read,
// whatever the file's name; any other format is refused as unreadable, and
// so is a PNG whose chunks run past its end. The size is read from the header
// first: an image that ImageSizeAllowed refuses (sideLimit as there) is
// refused before any pixel is decoded. Palettised images and bit depths other
// than 8, 24 and 32 are converted to 8-bit grey, RGB or RGBA. maxSide 0 keeps
// the image's size. Answers the buffer, or nullptr (outputs then 0) when the
// file cannot be read or is refused.
unsigned char* LoadImageWithFreeImage(const char* path, int* width, int* height, int* bytesPerPixel,
                                      int maxSide, int sideLimit = 0);

// The same reader over the size bytes at data, as they would lie in a file.
unsigned char* LoadImageFromMemory(const unsigned char* data, size_t size, int* width, int* height,
                                   int* bytesPerPixel, int maxSide, int sideLimit = 0);

// Reads the image named by path (a buffer of pathSize bytes), trying the name
// itself, then "%s.jpg" and "%s.png", then the same three under a name that
// differs only in letter case. The buffer is left holding the path that was
// read (or the last one tried). With an engine, a path inside its resource
// directory stays inside it (see ResolveImagePath), and while its context is
// current sides above GL_MAX_TEXTURE_SIZE are refused too. With the platform
// reader flag the path is read as it stands (no extension tried, the case
// fallback and the confinement kept) by LoadImageWithPlatformReader.
unsigned char* LoadImageFile(cEngine* engine, char* path, size_t pathSize, int* width, int* height,
                             int* bytesPerPixel, bool platformReader = false);

// Writes an uncompressed TGA (type 2 for 24 and 32 bits, type 3 for 8 bits),
// rows bottom-up, through ReplaceFile (files.h): the file at path is the old
// one or the whole new one, and a link there is replaced, not written
// through. For 32 bits red and blue are exchanged in the caller's buffer
// first (it holds blue, green, red, alpha afterwards); 24-bit callers supply
// blue, green, red. Answers 1 when the whole file was written and in place, 0
// otherwise, errno saying why (also for sizes below 1 or depths other than 8,
// 24 and 32).
int WriteTga(const char* path, int16_t width, int16_t height, uint8_t bitsPerPixel, unsigned char* pixels);
// WriteTga's file staged beside path (StageFile, within as there), for the caller to commit.
int StageTga(const char* path, int16_t width, int16_t height, uint8_t bitsPerPixel, unsigned char* pixels,
             cStagedFile* staged, const char* within);

// Writes an RGBA frame (bottom row first) as an opaque image: PNG for a
// ".png" name, else uncompressed TGA, to a path that the user names (the
// command line's grab, outside the bundle), through WriteNamedFile (files.h):
// the whole file is made in memory first, and an old file stays whole when the
// new one cannot be written. Answers false when it cannot, errno saying why.
bool WriteOpaqueImage(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

/* Not called by the engine itself. */

// The second reader, over the same library: every image as 8-bit RGB, or RGBA
// with premultiplied alpha when it has alpha (grey images are expanded), rows
// bottom-up of exactly width * bytesPerPixel bytes (never widened), its size
// kept. Answers the buffer, or nullptr with the outputs 0.
unsigned char* LoadImageWithPlatformReader(const char* path, int* width, int* height, int* bytesPerPixel);

// Writes the shown frame of the engine's host as a 24-bit image: kind 2 PNG
// (best compression), kind 1 JPEG (good quality). 1 written; 0 for another
// kind or when the frame cannot be read or the file written.
int SaveScreenshot(cEngine* engine, int kind, const char* path);

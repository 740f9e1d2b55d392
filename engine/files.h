// File, path and pixel utilities shared by the engine, the readers and the effects.
//
// Stateless free functions. Pixel functions work in place on image buffers: rows bottom-up,
// no gaps between rows, B bytes per pixel.
//
// Finding files. A name given by a script or a model is looked up by ONE rule, held by
// FindResourceFile (every reader, texture load and program load goes through it or through
// one of the wrappers below):
//   1. every candidate path is tried under its exact spelling, in the order given;
//   2. only then each candidate, in the same order, under another letter case of its last
//      path component (the file name; directories are never case-folded). When several
//      files match, the one whose name sorts first (strcmp) is taken.
// A name looked up inside a directory (a non-empty dir below) stays inside it: a name with a
// ".." component, or a file that resolves outside the directory once every link is followed,
// is not found; the case fallback never widens this.
// Only a regular file counts (a directory or a FIFO never does). A path that does not fit
// the caller's buffer is simply not found. The path written out is the file actually found:
// read that one and, when the file is rewritten (a .gfx update), replace that one.
//
//   exact name only .............. FileExists(path)            (no case fallback)
//   one name with the fallback ... ResolveResourcePath(path, size)
//   image by name ................ ResolveImagePath(path, size): P, P.jpg, P.png, then the
//                                  same three under another case
//   the script's `load` probe .... ProbeFileKind(dir, base, found, foundSize)
//   model formats with retry ..... FindResourceFile(dir, base, {"gfx","3ds","obj"}, 3, ...,
//                                  after) — call again with after = last answer to go on
//                                  when a reader refuses the file found.
//
// Functions that need a current GL context: RoundUpToTextureSize with limit 0 (it reads
// GL_MAX_TEXTURE_SIZE) and DrawBoxWireframe. Everything else is plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Vec3;

// ---- file kinds and lookup -------------------------------------------------------------

// Answer of ProbeFileKind.
enum FileKind {
  kFileModel = 0,           // .gfx, .3ds or .obj
  kFileImage = 1,           // .jpg or .png
  kFileVertexProgram = 2,   // .vp
  kFileFragmentProgram = 3, // .fp
  kFileNone = 4,
};

// Size of the probe's path buffer: directory, name and ".xxx" must fit with the zero.
constexpr size_t kProbePathSize = 256;

// 1 when path names a regular file (not a directory, FIFO or device) that opens for reading,
// else 0. Exact name only.
int FileExists(const char* path);

// Size in bytes of the file; 0 when it does not open or is not a regular file.
int64_t FileSize(const char* path);

// The lookup rule above. Candidate k is dir + base + "." + extensions[k], or dir + base itself
// when extensions[k] is null or "". Attempts are numbered: 0..count-1 exact, count..2*count-1
// the case fallback of the same candidates. Tries the attempts after `after` (-1 = from the
// start) and answers the number of the first that finds a file, writing its path to out;
// -1 when none does (out is then left empty when outSize > 0). The candidate is answer % count.
int FindResourceFile(const char* dir, const char* base, const char* const* extensions, int count,
                     char* out, size_t outSize, int after = -1);

// One path with the case fallback: when `path` (zero-terminated, in a buffer of pathSize
// bytes) is not found exactly, a file whose name differs only in case is looked for. On
// success the buffer holds the path found and the answer is 1; else 0, buffer unchanged.
// A path that begins with root (a directory ending in '/') is confined to root.
int ResolveResourcePath(char* path, size_t pathSize, const char* root = nullptr);

// The image reader's candidates: P, P.jpg, P.png exact, then the same with the fallback.
// On success the buffer holds the path found and the answer is 1. On failure the answer is 0
// and the buffer holds P.png (as the reader leaves it) when that fits, else P. Confined to
// root as ResolveResourcePath.
int ResolveImagePath(char* path, size_t pathSize, const char* root = nullptr);

// FileKind of base name N in directory D: N.gfx, N.3ds, N.obj (model), N.jpg, N.png (image),
// N.vp, N.fp exact in this order, then the same order with the case fallback. The first file
// found decides. A path that does not fit kProbePathSize is not found. When `found` is given,
// the path of the file found is written there (empty string for kFileNone).
int ProbeFileKind(const char* directory, const char* baseName, char* found = nullptr,
                  size_t foundSize = 0);

// ---- paths and strings ---------------------------------------------------------------------

// Copies path and cuts it right after its last '/' (the slash stays); a path whose only slash
// is its first character, or that has none, is copied whole. Never writes more than
// destinationSize bytes (always zero-terminated); answers 0 when the result had to be cut.
int DirectoryOfPath(char* destination, const char* path, size_t destinationSize);
template <size_t N>
inline int DirectoryOfPath(char (&destination)[N], const char* path) {
  return DirectoryOfPath(destination, path, N);
}

// Overwrites the last three characters of path with the three of `extension`; nothing when
// either is null or path is shorter than three characters.
void ReplaceExtension(char* path, const char* extension);

// Splits path at its last '/' and last '.' (neither counted at index 0). Writes the directory
// with its trailing slash to `directory` and, when `extension` is given, the extension with
// its point; path is replaced by the part between. Answers 0 (nothing written) without a slash,
// or without a point when an extension is asked for; 1 otherwise. Each output buffer is
// `size` bytes; a part that does not fit answers 0.
int SplitPath(char* directory, char* path, char* extension, size_t size);

// Removes every space, in place.
void RemoveSpaces(char* text);
// Cuts the string at its last '.' (a point at index 0 does not count).
void CutExtension(char* text);
// Removes leading and trailing spaces and double quotes, in place.
void TrimQuotes(char* text);

// Removes the file when it opens for reading: answers remove()'s result (0 done); 0 when the
// file does not open.
int DeleteFileIfExists(const char* path);
// Writes length bytes to path ("wb"): 1 done, 0 when it cannot be created or data is null.
int WriteFile(const char* path, const void* data, size_t length);
// Picks one entry of a flat folder listing (at most 1000 entries, "." and ".." skipped) with
// rand() % count and writes folder + "/" + name (or folder + name when it ends in '/') to
// destination (at most destinationSize bytes, and at most 255 characters). 1 done; 0 when the
// folder does not open, is empty or the path does not fit.
int RandomFileInFolder(const char* folder, char* destination, size_t destinationSize);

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

// Euler angles in degrees from the quaternion (a, b, c, d).
void QuaternionToEuler(double angles[3], double a, double b, double c, double d);

// A value in -1..1 as a byte: trunc((v + 1) * 0.5 * 255), low 8 bits.
uint8_t SignedUnitToByte(float v);

// ---- pixels --------------------------------------------------------------------------------

// For B >= 3: exchanges bytes 0 and 2 of every whole pixel in the first `size` bytes.
// B below 3: nothing.
void SwapRedBlue(uint8_t* pixels, size_t size, int bytesPerPixel);
// The 4-byte form: exchanges bytes 0 and 2 of every whole 4-byte pixel.
void SwapRedBlue32(uint8_t* pixels, size_t size);

// Exchanges row k with row height-1-k (rows of width * B bytes); a middle row stays.
void FlipImageVertically(uint8_t* pixels, int width, int height, int bytesPerPixel);

// Reverses the pixels of every row, each pixel's bytes kept in order; only B of 1, 3 and 4,
// any other count leaves the image unchanged.
void MirrorImageHorizontally(uint8_t* pixels, int width, int height, int bytesPerPixel);

// 3-byte pixel at (x, y) of an image `width` pixels wide (byte offset (x + y * width) * 3).
void PutPixel24(uint8_t* pixels, int width, int x, int y, const uint8_t rgb[3]);
void GetPixel24(const uint8_t* pixels, int width, int x, int y, uint8_t rgb[3]);

// Normal map (3 bytes per pixel) of a height map of 3-byte pixels (height = first byte / 255),
// Sobel gradients with neighbours taken cyclically. Empty when a side is not positive or
// heights is null.
std::vector<uint8_t> HeightToNormalMap(const uint8_t* heights, int width, int height);

// ---- textures outside the texture table --------------------------------------------------------

// Reads the image at path (with the case fallback), flips and mirrors it, and builds a mipmapped
// GL_TEXTURE_2D of its own (repeat, linear, modulate); answers the GL texture name, 0 when there
// is no file or no image. Needs a current context. The caller deletes the texture.
unsigned int LoadMipmappedTexture(const char* path);

// ---- drawing -------------------------------------------------------------------------------

// The twelve edges of an eight-corner box (bounding-box corner order) as five line strips in
// the current colour; culling, depth test and 2D texturing are switched off for it and on
// again afterwards.
void DrawBoxWireframe(const Vec3 corners[8]);

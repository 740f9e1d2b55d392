// Small helpers of the resource tests: a temporary directory and image files
// written with FreeImage in the formats the engine reads.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/headless.h"

// The support's temporary directory with a path helper.
struct cTempDir : TempDir {
    cTempDir() : TempDir("morvane-res") {}
    std::string File(const std::string& name) const { return path + "/" + name; }
};

// FreeImage initialised for the life of the object.
struct cFreeImageScope {
    cFreeImageScope() { FreeImage_Initialise(FALSE); }
    ~cFreeImageScope() { FreeImage_DeInitialise(); }
};

// Colour of pixel (x, y), y counted from the bottom row, of the test pattern.
struct Rgba {
    uint8_t r, g, b, a;
};
Rgba PatternPixel(int x, int y);

// Writes a width x height image of PatternPixel with the given bytes per pixel
// (1 grey = red channel, 3, 4) in the format (FIF_PNG, FIF_JPEG, FIF_BMP, ...).
bool WritePatternImage(const std::string& path, FREE_IMAGE_FORMAT format, int width, int height,
                       int bytesPerPixel);

// Writes a solid-colour RGB image.
bool WriteSolidImage(const std::string& path, FREE_IMAGE_FORMAT format, int width, int height, Rgba colour);

// An image buffer as the reader answers it, freed with the object.
struct Loaded {
    std::unique_ptr<unsigned char, decltype(&std::free)> pixels{nullptr, &std::free};
    int width = 0, height = 0, bpp = 0;
};
// The file through LoadImageWithFreeImage, its size kept (maxSide 0).
Loaded Load(const std::string& path);

// Writes raw bytes; answers false when the file cannot be written.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

class cEngine;

// The colour buffer as it is now, RGBA, bottom row first.
Frame ReadColourBuffer(int w, int h);
// Draws the slot's texture over the whole w x h view (texture row 0 at the
// bottom, no blending or depth test) and reads the result.
Frame DrawSlot(cEngine* e, int slot, int w, int h);

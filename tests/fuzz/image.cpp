// Fuzz target of the image reader: any bytes, as the engine's textures read
// them (the decoder named by the signature or the TGA header, the size read
// from the header and checked, the standard layouts, the row rule), answer an
// image buffer of the size reported or none, without a crash or a read past
// the data. The seeds are tools/imageseeds's files.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resources/image.h"

namespace {

// Sides above this are refused like sides above the GL limit, which keeps
// every input fast (the check itself is the same).
constexpr int kSideLimit = 1024;

struct FreeImageOnce {
    FreeImageOnce() { FreeImage_Initialise(FALSE); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FreeImageOnce freeImage;
    int width = 0, height = 0, bytesPerPixel = 0;
    unsigned char* pixels = LoadImageFromMemory(data, size, &width, &height, &bytesPerPixel, 0, kSideLimit);
    if (!pixels) {
        if (width || height || bytesPerPixel) std::abort();
        return 0;
    }
    if (width < 1 || height < 1 || width > kSideLimit || height > kSideLimit) std::abort();
    if ((bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) || width * bytesPerPixel % 4 != 0)
        std::abort();
    // The last byte of the buffer is inside it.
    volatile unsigned char last = pixels[size_t(width) * size_t(height) * size_t(bytesPerPixel) - 1];
    (void)last;
    std::free(pixels);
    return 0;
}

// The screen grab: the frame last shown, written as a 32-bit TGA named
// "desktop.tga" into the application directory. The host reads the shown
// frame (headless the pbuffer, on X11 the root window) and may switch
// contexts to do it; the engine's context is made current again afterwards.
#include <FreeImage.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/host.h"
#include "resources/image.h"

namespace {

// The shown frame, RGBA bottom row first, with the engine's context current
// again; false when it cannot be read or does not fit a TGA's 16-bit sides.
bool ReadShownFrame(cEngine* engine, std::vector<uint8_t>* rgba, int* width, int* height) {
    if (!engine || !engine->context) return false;
    bool read = engine->context->ReadShownFrame(rgba, width, height);
    engine->MakeContextCurrent();
    return read && *width >= 1 && *height >= 1 && *width <= 32767 && *height <= 32767 &&
           rgba->size() >= static_cast<size_t>(*width) * *height * 4;
}

}  // namespace

int cEngine::GrabDesktop() {
    char path[kPathSize + 16];
    int n = std::snprintf(path, sizeof path, "%sdesktop.tga", appDir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;  // appDir fits kPathSize
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadShownFrame(this, &rgba, &width, &height)) {
        SayNotWritten(path, "the shown frame cannot be read");
        return 0;
    }
    if (!WriteTga(path, static_cast<int16_t>(width), static_cast<int16_t>(height), 32, rgba.data())) {
        SayNotWritten(path, std::strerror(errno));
        return 0;
    }
    return 1;
}

/* Not called by the engine itself. */

int SaveScreenshot(cEngine* engine, int kind, const char* path) {
    if ((kind != 1 && kind != 2) || !path) return 0;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadShownFrame(engine, &rgba, &width, &height)) return 0;
    // Rows of blue, green, red, each padded to a multiple of 4 bytes.
    const int pitch = (width * 3 + 3) & ~3;
    std::vector<uint8_t> bgr(static_cast<size_t>(pitch) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = &rgba[static_cast<size_t>(y) * width * 4];
        uint8_t* dst = &bgr[static_cast<size_t>(y) * pitch];
        for (int x = 0; x < width; ++x) {
            dst[3 * x + FI_RGBA_RED] = src[4 * x];
            dst[3 * x + FI_RGBA_GREEN] = src[4 * x + 1];
            dst[3 * x + FI_RGBA_BLUE] = src[4 * x + 2];
        }
    }
    FIBITMAP* dib = FreeImage_ConvertFromRawBits(bgr.data(), width, height, pitch, 24, FI_RGBA_RED_MASK,
                                                 FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    if (!dib) return 0;
    const bool saved = kind == 2 ? FreeImage_Save(FIF_PNG, dib, path, PNG_Z_BEST_COMPRESSION)
                                 : FreeImage_Save(FIF_JPEG, dib, path, JPEG_QUALITYGOOD);
    FreeImage_Unload(dib);
    return saved ? 1 : 0;
}

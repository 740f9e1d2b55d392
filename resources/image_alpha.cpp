/*
 * Replaces a 32-bit FreeImage bitmap whose alpha is 0 in every pixel with a 24-bit copy, releasing
 * the original.
 */
#include "resources/image_alpha.h"

bool AlphaClearInEveryPixel(FIBITMAP* dib) {
    if (!dib || FreeImage_GetBPP(dib) != 32) return false;
    const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
    for (unsigned y = 0; y < height; ++y) {
        // Offsetting by FI_RGBA_ALPHA lets row[4 * x] land on each 4-byte pixel's alpha byte.
        const BYTE* row = FreeImage_GetScanLine(dib, int(y)) + FI_RGBA_ALPHA;
        for (unsigned x = 0; x < width; ++x)
            if (row[4 * x] != 0) return false;
    }
    return true;
}

FIBITMAP* OpaqueWhenAlphaClear(FIBITMAP* dib) {
    if (!AlphaClearInEveryPixel(dib)) return dib;
    FIBITMAP* opaque = FreeImage_ConvertTo24Bits(dib);
    // If conversion fails, the original 32-bit dib is answered unreleased.
    if (!opaque) return dib;
    FreeImage_Unload(dib);
    return opaque;
}

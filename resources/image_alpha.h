// Alpha that says nothing. A picture whose alpha channel is 0 in every pixel
// was saved by a writer that left the channel unset (GDI's 32-bit BMPs,
// 16-bit TGAs whose attribute bit no tool set): it is an opaque picture, not
// an invisible one. Used by the BMP and TGA decoders.
#pragma once

#include <FreeImage.h>

// Whether the alpha of the 32-bit dib is 0 in every pixel.
bool AlphaClearInEveryPixel(FIBITMAP* dib);

// The same picture without its alpha (24 bits) when dib is 32-bit with alpha
// clear in every pixel, dib itself released; else dib.
FIBITMAP* OpaqueWhenAlphaClear(FIBITMAP* dib);

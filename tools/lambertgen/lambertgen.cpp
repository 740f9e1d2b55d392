// lambertgen: the baker's weighting image.
//
//   lambertgen DIR [SIZE [FIELD]]
//
// writes DIR/lambert.png, SIZE x SIZE pixels (default 64), for square sample
// views of FIELD degrees (default 120): black, with an alpha per pixel that,
// laid over a view with alpha blending, leaves the pixel weighted by the
// light it brings to the surface. The weights are the engine's own
// (engine/lambert.h, with their derivation): the baker makes this image
// itself for a bundle that has none.
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/lambert.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lambertgen DIR [SIZE [FIELD]]\n");
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : kLambertSide;
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "lambertgen: size must be 1 to 4096\n");
        return 2;
    }
    const double field = argc > 3 ? std::atof(argv[3]) : 120.0;
    if (!(field > 0 && field < 180) || LambertCentreWeight(size, field) > 1.0) {
        std::fprintf(stderr, "lambertgen: field must be above 0 and at most about 121 degrees\n");
        return 2;
    }
    FIBITMAP* image = FreeImage_Allocate(size, size, 32);
    if (!image) return 1;
    for (int y = 0; y < size; y++) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < size; x++) {
            BYTE* p = row + 4 * x;
            p[FI_RGBA_RED] = p[FI_RGBA_GREEN] = p[FI_RGBA_BLUE] = 0;
            p[FI_RGBA_ALPHA] = LambertAlpha(LambertWeight(size, field, x, y));
        }
    }
    const std::string path = std::string(argv[1]) + "/lambert.png";
    const bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), 0);
    FreeImage_Unload(image);
    if (!ok) {
        std::fprintf(stderr, "lambertgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

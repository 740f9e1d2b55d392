// lambertgen: the baker's weighting image.
//
//   lambertgen DIR [SIZE]
//
// writes DIR/lambert.png, SIZE x SIZE pixels (default 64): black, with an
// alpha of 1 - cos(theta) for the ray of each pixel of a square view of 120
// degrees, theta its angle to the view axis. Laid over a sample view with
// alpha blending it leaves each pixel weighted by cos(theta).
#include <FreeImage.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lambertgen DIR [SIZE]\n");
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 64;
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "lambertgen: size must be 1 to 4096\n");
        return 2;
    }
    const double halfAngle = 60.0 * 3.14159265358979323846 / 180.0;
    const double reach = std::tan(halfAngle);
    FIBITMAP* image = FreeImage_Allocate(size, size, 32);
    if (!image) return 1;
    for (int y = 0; y < size; y++) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < size; x++) {
            const double u = (2.0 * (x + 0.5) / size - 1.0) * reach;
            const double v = (2.0 * (y + 0.5) / size - 1.0) * reach;
            const double cosine = 1.0 / std::sqrt(1.0 + u * u + v * v);
            BYTE* p = row + 4 * x;
            p[FI_RGBA_RED] = p[FI_RGBA_GREEN] = p[FI_RGBA_BLUE] = 0;
            p[FI_RGBA_ALPHA] = BYTE(std::lround((1.0 - cosine) * 255.0));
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

// lambertgen: the baker's weighting image.
//
//   lambertgen DIR [SIZE [FIELD]]
//
// writes DIR/lambert.png, SIZE x SIZE pixels (default 64), for square sample
// views of FIELD degrees (default 120): black, with an alpha per pixel that,
// laid over a view with alpha blending, leaves the pixel weighted by the
// light it brings to the surface.
//
// The weights. A sample view looks along the surface normal through the
// plane at distance 1: pixel (u, v) of that plane, u and v from -a to a with
// a = tan(FIELD / 2), sees the direction (u, v, 1), at angle theta to the
// normal with cos(theta) = 1 / sqrt(1 + u^2 + v^2). A patch du dv of the plane
// at distance sqrt(1 + r^2) (r^2 = u^2 + v^2), tilted by theta to the ray,
// covers the solid angle
//     d(omega) = cos(theta) du dv / (1 + r^2) = du dv / (1 + r^2)^(3/2),
// so the solid angle of a flat view's pixels shrinks as cos^3(theta) away from
// the centre. Radiance L arriving from d(omega) gives the surface the
// irradiance L cos(theta) d(omega), and a white diffuse surface sends back
// 1 / pi of its irradiance: a surface under a uniform sky of radiance L all
// round is lit to exactly L. The share of that light that a pixel P brings is
// its form factor
//     F(P) = 1/pi * integral over P of du dv / (1 + u^2 + v^2)^2,
// whose integral over [0, u] x [0, v] has the closed form
//     C(u, v) = 1/2 * (u / sqrt(1 + u^2) * atan(v / sqrt(1 + u^2))
//                    + v / sqrt(1 + v^2) * atan(u / sqrt(1 + v^2))),
// odd in u and in v, so a pixel [u0, u1] x [v0, v1] takes
// C(u1, v1) - C(u0, v1) - C(u1, v0) + C(u0, v0).
// The baker averages the N x N pixels of a view and multiplies the average by
// its gain g (4): a pixel of value c adds g c w / N^2 to the sample when the
// image lets the fraction w of it through. The sample is the light the view
// brings, the sum of c F(P) over the pixels, when w(P) = N^2 F(P) / g: the
// pixel's share of the light, made independent of the view's size (F shrinks
// as 1 / N^2). A view of 120 degrees holds 0.787 of the light of the whole
// sky (4 C(a, a) / pi), so an open surface under a uniform sky bakes to 0.79
// times the sky, and no arrangement of surfaces gathers more than they show.
// The fraction let through is 1 - alpha (the image is black), rounded to 8
// bits; w is at most (2a)^2 / (g pi) at the centre, which stays below 1 up to
// about 121 degrees. An image of 2^k times the view's size, mipmapped with a
// box filter, averages each view pixel's 4^k sub-pixels: the mean of their w
// is the w of the whole pixel, as F adds up over the sub-pixels.
#include <FreeImage.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;
const double kGain = 4.0;  // the baker's default gain (litpower)

// Integral of du dv / (1 + u^2 + v^2)^2 over [0, u] x [0, v].
double Corner(double u, double v) {
    const double su = std::sqrt(1 + u * u), sv = std::sqrt(1 + v * v);
    return 0.5 * (u / su * std::atan(v / su) + v / sv * std::atan(u / sv));
}

// Form factor of the rectangle [u0, u1] x [v0, v1] of the view plane.
double FormFactor(double u0, double u1, double v0, double v1) {
    return (Corner(u1, v1) - Corner(u0, v1) - Corner(u1, v0) + Corner(u0, v0)) / kPi;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lambertgen DIR [SIZE [FIELD]]\n");
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 64;
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "lambertgen: size must be 1 to 4096\n");
        return 2;
    }
    const double field = argc > 3 ? std::atof(argv[3]) : 120.0;
    const double reach = std::tan(field * 0.5 * kPi / 180.0);
    const double centre = FormFactor(-reach / size, reach / size, -reach / size, reach / size);
    if (!(field > 0 && field < 180) || double(size) * size * centre / kGain > 1.0) {
        std::fprintf(stderr, "lambertgen: field must be above 0 and at most about 121 degrees\n");
        return 2;
    }
    FIBITMAP* image = FreeImage_Allocate(size, size, 32);
    if (!image) return 1;
    const double step = 2.0 * reach / size;
    for (int y = 0; y < size; y++) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        const double v0 = -reach + y * step;
        for (int x = 0; x < size; x++) {
            const double u0 = -reach + x * step;
            const double through = double(size) * size * FormFactor(u0, u0 + step, v0, v0 + step) / kGain;
            BYTE* p = row + 4 * x;
            p[FI_RGBA_RED] = p[FI_RGBA_GREEN] = p[FI_RGBA_BLUE] = 0;
            p[FI_RGBA_ALPHA] = BYTE(std::lround((1.0 - through) * 255.0));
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

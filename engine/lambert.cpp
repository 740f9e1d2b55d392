/*
 * Computes how much each pixel of a square sample view contributes, using the closed-form form
 * factor. ViewFormFactor combines four Corner values by inclusion–exclusion, LambertWeight scales
 * a pixel's factor by side squared over the gain, and MakeLambertImage stores each weight as
 * alpha.
 */
#include "engine/lambert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;

// Integral of du dv / (1 + u^2 + v^2)^2 over [0, u] x [0, v].
double Corner(double u, double v) {
    const double su = std::sqrt(1 + u * u), sv = std::sqrt(1 + v * v);
    return 0.5 * (u / su * std::atan(v / su) + v / sv * std::atan(u / sv));
}

// a = tan(field / 2): the view plane's half width at distance 1.
double Reach(double field) { return std::tan(field * 0.5 * kPi / 180.0); }

}  // namespace

double ViewFormFactor(double u0, double u1, double v0, double v1) {
    return (Corner(u1, v1) - Corner(u0, v1) - Corner(u1, v0) + Corner(u0, v0)) / kPi;
}

double LambertWeight(int side, double field, int x, int y) {
    // With side 64 and field 90: reach is 1 and step is 2/64 = 0.03125, so pixel x = 0 spans u
    // from -1 to -0.96875.
    const double reach = Reach(field), step = 2.0 * reach / side;
    const double u0 = -reach + x * step, v0 = -reach + y * step;
    return double(side) * side * ViewFormFactor(u0, u0 + step, v0, v0 + step) / kLambertGain;
}

double LambertCentreWeight(int side, double field) {
    // Half of one pixel's step, giving a pixel-sized square centred on the axis.
    const double half = Reach(field) / side;
    return double(side) * side * ViewFormFactor(-half, half, -half, half) / kLambertGain;
}

uint8_t LambertAlpha(double weight) {
    // The weight is clamped to 0..1 first. A weight of 0.25 gives 0.75 × 255 = 191.25, which
    // rounds to 191.
    return uint8_t(std::lround((1.0 - std::min(1.0, std::max(0.0, weight))) * 255.0));
}

void MakeLambertImage(int side, double field, uint8_t* rgba) {
    // Clamping keeps tan(field / 2) finite; 180 degrees would put the view plane's edge at
    // infinity.
    field = std::min(179.0, std::max(1.0, field));
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            // rgba must hold side × side × 4 bytes.
            uint8_t* p = rgba + 4 * (size_t(y) * size_t(side) + size_t(x));
            p[0] = p[1] = p[2] = 0;
            p[3] = LambertAlpha(LambertWeight(side, field, x, y));
        }
}

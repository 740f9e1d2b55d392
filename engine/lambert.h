// The weighting of the baker's sample views: what share of a view's light
// each of its pixels brings to the surface the view looks out of. The
// baker's "lambert" image holds it as alpha (tools/lambertgen writes it);
// without one in the bundle, the baker makes the same image itself.
//
// A sample view looks along the surface normal through the plane at distance
// 1: pixel (u, v) of that plane, u and v from -a to a with a = tan(field / 2),
// sees the direction (u, v, 1), at angle theta to the normal with
// cos(theta) = 1 / sqrt(1 + u^2 + v^2). A patch du dv of the plane at distance
// sqrt(1 + r^2) (r^2 = u^2 + v^2), tilted by theta to the ray, covers the
// solid angle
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
#pragma once

#include <cstdint>

// The gain the weights are made for: the baker's default (litpower).
constexpr double kLambertGain = 4.0;
// The side of the weighting image the baker makes, as tools/lambertgen writes it by default.
constexpr int kLambertSide = 64;

// Form factor of the rectangle [u0, u1] x [v0, v1] of the view plane.
double ViewFormFactor(double u0, double u1, double v0, double v1);
// w of pixel (x, y) (rows bottom-up) of a side x side view of `field`
// degrees; above 1 where the field is wider than about 121 degrees.
double LambertWeight(int side, double field, int x, int y);
// w of a pixel as wide as the view's at its very centre: the largest a view holds.
double LambertCentreWeight(int side, double field);
// The image's alpha that lets w through: round((1 - w) * 255), 0 for w of 1 and above.
uint8_t LambertAlpha(double weight);
// The weighting image of a side x side view of `field` degrees, RGBA rows
// bottom-up: black, each pixel's alpha LambertAlpha of its weight. `field`
// is taken between 1 and 179 degrees.
void MakeLambertImage(int side, double field, uint8_t* rgba);

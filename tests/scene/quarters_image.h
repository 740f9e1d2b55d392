// The image of four coloured quarters that the cube pictures are textured with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/headless.h"

namespace scenetest {

using QuarterColours = std::array<std::array<uint8_t, 3>, 4>;

// A 64 x 64 PNG's bytes: (u, v) below one half red, u above green, v above
// blue, both above yellow; or in the colours given in that order.
inline std::string QuartersPng(const QuarterColours& rgb = {
                                   {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}}) {
    Frame f;
    f.width = f.height = 64;
    f.rgba.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int q = (x >= 32) + 2 * (y >= 32);
            uint8_t* p = &f.rgba[(size_t(y) * 64 + x) * 4];
            p[0] = rgb[q][0], p[1] = rgb[q][1], p[2] = rgb[q][2], p[3] = 255;
        }
    ::TempDir dir;
    return ReadWholeFile(SaveFrame(f, dir.path + "/quarters.png"));
}

}  // namespace scenetest

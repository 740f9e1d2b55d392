// Helpers of the skybox and texture-effect tests: image files made by the
// test, and a few reads of the engine's GL state.
#pragma once

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "support/headless.h"

namespace texfx {

using Rgb = std::array<uint8_t, 3>;

// Writes a w x h RGB PNG whose pixel (x, y), y from the bottom row, is colour(x, y).
inline bool WritePng(const std::string& path, int w, int h, const std::function<Rgb(int, int)>& colour) {
    FIBITMAP* bmp = FreeImage_Allocate(w, h, 24);
    if (!bmp) return false;
    for (int y = 0; y < h; y++) {
        BYTE* row = FreeImage_GetScanLine(bmp, y);
        for (int x = 0; x < w; x++) {
            const Rgb c = colour(x, y);
            row[3 * x + FI_RGBA_RED] = c[0];
            row[3 * x + FI_RGBA_GREEN] = c[1];
            row[3 * x + FI_RGBA_BLUE] = c[2];
        }
    }
    const bool ok = FreeImage_Save(FIF_PNG, bmp, path.c_str(), 0) != 0;
    FreeImage_Unload(bmp);
    return ok;
}

inline bool WriteSolidPng(const std::string& path, int w, int h, Rgb c) {
    return WritePng(path, w, h, [c](int, int) { return c; });
}

inline std::array<uint8_t, 4> Opaque(Rgb c) { return {c[0], c[1], c[2], 255}; }

// Level 0 of image `image` (GL_TEXTURE_2D or a cube face) of texture `name` bound to `target`, RGBA.
inline Frame ReadTextureImage(GLenum target, GLenum image, GLuint name) {
    Frame f;
    glBindTexture(target, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(image, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(image, 0, GL_TEXTURE_HEIGHT, &h);
    f.width = w;
    f.height = h;
    f.rgba.resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(image, 0, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
}

// Level 0 of a 2D texture, bottom row first.
inline Frame ReadTexture(GLuint name) { return ReadTextureImage(GL_TEXTURE_2D, GL_TEXTURE_2D, name); }

// One face (GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) of a cube map.
inline Frame ReadCubeFace(GLuint name, int face) {
    return ReadTextureImage(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), name);
}

}  // namespace texfx

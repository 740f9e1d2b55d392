/*
 * Writes test images with FreeImage, reads and writes raw files, and reads back or draws through
 * the current GL context. The image writers fill a bitmap row by row and pass it to Save, which
 * writes it and then frees it whatever happens, so callers never unload it themselves.
 * ReadColourBuffer waits for pending drawing before reading. DrawSlot sets its own viewport,
 * projection and depth, blend, fog and lighting settings, so the caller's earlier matrices and
 * those switches do not reach its result.
 */
#include "helpers.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "resources/image.h"

// Each channel wraps at 8 bits. Pixel (0, 0) is (10, 20, 30, 255), and x = 7 gives red 290 - 256 =
// 34.
Rgba PatternPixel(int x, int y) {
    return {static_cast<uint8_t>(x * 40 + 10), static_cast<uint8_t>(y * 40 + 20),
            static_cast<uint8_t>((x + y) * 16 + 30), static_cast<uint8_t>(255 - x * 8)};
}

// Takes ownership of dib: it is unloaded after the save, whether or not the save succeeded. A null
// dib returns false. JPEG uses the best-quality flag to keep lossy changes small.
static bool Save(FIBITMAP* dib, FREE_IMAGE_FORMAT format, const std::string& path) {
    int flags = format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0;
    bool ok = dib && FreeImage_Save(format, dib, path.c_str(), flags);
    if (dib) FreeImage_Unload(dib);
    return ok;
}

bool WritePatternImage(const std::string& path, FREE_IMAGE_FORMAT format, int width, int height,
                       int bytesPerPixel) {
    FIBITMAP* dib = FreeImage_Allocate(width, height, bytesPerPixel * 8);
    if (!dib) return false;
    // An 8-bit bitmap is palette-indexed, so a grey ramp makes index i read as grey level i.
    if (bytesPerPixel == 1) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
    for (int y = 0; y < height; ++y) {
        // FreeImage scanline 0 is the bottom row, so y counts from the bottom, as PatternPixel
        // expects.
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            Rgba p = PatternPixel(x, y);
            BYTE* px = row + x * bytesPerPixel;
            // Grey images store only the red channel, used as the palette index.
            if (bytesPerPixel == 1) {
                px[0] = p.r;
                continue;
            }
            // The FI_RGBA_* offsets follow the platform's byte order, so each channel lands where
            // FreeImage reads it.
            px[FI_RGBA_RED] = p.r;
            px[FI_RGBA_GREEN] = p.g;
            px[FI_RGBA_BLUE] = p.b;
            if (bytesPerPixel == 4) px[FI_RGBA_ALPHA] = p.a;
        }
    }
    return Save(dib, format, path);
}

bool WriteSolidImage(const std::string& path, FREE_IMAGE_FORMAT format, int width, int height, Rgba colour) {
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    if (!dib) return false;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + FI_RGBA_RED] = colour.r;
            row[x * 3 + FI_RGBA_GREEN] = colour.g;
            row[x * 3 + FI_RGBA_BLUE] = colour.b;
        }
    }
    return Save(dib, format, path);
}

Loaded Load(const std::string& path) {
    Loaded l;
    l.pixels.reset(LoadImageWithFreeImage(path.c_str(), &l.width, &l.height, &l.bpp, 0));
    return l;
}

// An empty vector skips fwrite and gives an empty file. The result is true only when every byte
// was written and the close succeeded.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty vector as an empty file.
    if (!f) return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Reads the colour buffer now (rows bottom-up).
Frame ReadColourBuffer(int w, int h) {
    // glFinish makes queued drawing complete before the pixels are read.
    glFinish();
    Frame f;
    f.width = w;
    f.height = h;
    f.rgba.resize(static_cast<size_t>(w) * h * 4);
    // Pack alignment 1 keeps rows tightly packed in the w*h*4 buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
}

// Draws the slot's texture over the whole w x h view, texture row 0 at the bottom.
Frame DrawSlot(cEngine* e, int slot, int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Y grows upward here, so texture coordinate (0, 0) maps to the bottom-left corner.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_BLEND, GL_FOG, GL_ALPHA_TEST})
        glDisable(cap);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, e->textures[slot].glName);
    // A white vertex colour lets a modulating texture environment leave texels as they are.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(static_cast<float>(w), 0);
    glTexCoord2f(1, 1);
    glVertex2f(static_cast<float>(w), static_cast<float>(h));
    glTexCoord2f(0, 1);
    glVertex2f(0, static_cast<float>(h));
    glEnd();
    return ReadColourBuffer(w, h);
}

// The bitmap font: a glyph image in the texture table and the glyph and
// kerning records of its glyph file.
//
// The font's texture slot is valid only while fontLoaded is set; slot 0 is
// never handed to anything but the font, so a failed font image leaves 0
// reserved and no other texture is ever mistaken for the font. DrawText draws
// one quad per character in one GL_QUADS batch, y growing downward.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/gl_setup.h"
#include "resources/font_file.h"

void cEngine::LoadFont(const char* imageName, const char* glyphFileName) {
    uint8_t wasRunning = running;
    running = 0;
    FreeFont();

    MakeContextCurrent();
    int slot = imageName ? LoadTextureInto(imageName, GL_CLAMP_TO_EDGE, 0, 0) : -1;
    fontLoaded = slot >= 0;
    fontTexture = slot >= 0 ? slot : 0;

    char path[kPathSize + 1];
    int n = glyphFileName ? std::snprintf(path, sizeof path, "%s%s", resourceDir, glyphFileName) : -1;
    cFontRecords records;
    if (n > 0 && static_cast<size_t>(n) < sizeof path &&
        ResolveResourcePath(path, sizeof path, resourceDir)) {
        ReadFontFile(path, records);  // a damaged file keeps the records read before the damage
        if (records.hasGlyphs && !records.glyphs.empty()) {
            glyphCount = static_cast<int32_t>(records.glyphs.size());
            glyphs = new FontGlyph[records.glyphs.size()];
            std::memcpy(glyphs, records.glyphs.data(), records.glyphs.size() * sizeof(FontGlyph));
        }
        if (records.hasKerning && !records.kerning.empty()) {
            kerningCount = static_cast<int32_t>(records.kerning.size());
            kerningPairs = new KerningPair[records.kerning.size()];
            std::memcpy(kerningPairs, records.kerning.data(), records.kerning.size() * sizeof(KerningPair));
        }
    }
    running = wasRunning;
}

void cEngine::FreeFont() {
    delete[] glyphs;
    delete[] kerningPairs;
    glyphs = nullptr;
    kerningPairs = nullptr;
    glyphCount = 0;
    kerningCount = 0;
    if (fontLoaded) ClearTextureSlot(fontTexture);
    fontLoaded = 0;
    fontTexture = 0;
}

void cEngine::DrawText(const char* text, float x, float y, float z, float sx, float sy, float r, float g,
                       float b, float a) {
    if (!text || !fontLoaded || !glyphs || glyphCount <= 0) return;
    const cTextureSlot& font = textures[fontTexture];
    if (!font.used || font.width <= 0 || font.height <= 0) return;
    const float w = font.width, h = font.height;

    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, font.glName);
    glColor4f(r, g, b, a);
    glTranslatef(x, y, z);
    glScalef(sx, sy, 1.0f);
    glBegin(GL_QUADS);
    // The integer part of z, kept a float: z may lie beyond any integer's range.
    const float depth = std::trunc(z);
    int pen = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        for (int i = 0; i < glyphCount; ++i) {
            const FontGlyph& q = glyphs[i];
            if (q.id != *c) continue;
            const int left = pen + q.xoffset, right = left + q.width;
            const int top = q.yoffset, bottom = top + q.height;
            const float u0 = q.x / w, u1 = (q.x + q.width) / w;
            const float v0 = (h - q.y) / h, v1 = (h - q.y - q.height) / h;
            glTexCoord2f(u0, v0);
            glVertex3f(float(left), float(top), depth);
            glTexCoord2f(u1, v0);
            glVertex3f(float(right), float(top), depth);
            glTexCoord2f(u1, v1);
            glVertex3f(float(right), float(bottom), depth);
            glTexCoord2f(u0, v1);
            glVertex3f(float(left), float(bottom), depth);
            polygonCount += 2;
            pen += q.xadvance;
            if (kerningPairs && c[1]) {
                for (int k = 0; k < kerningCount; ++k) {
                    if (kerningPairs[k].first == *c && kerningPairs[k].second == c[1]) {
                        pen += kerningPairs[k].amount;
                        break;
                    }
                }
            }
        }
    }
    glEnd();
    glPopMatrix();
}

void cEngine::UseTextState() {
    UseTextureUnitZero();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void cEngine::BeginTextOverlay() {
    UseTextState();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDepthMask(GL_FALSE);
    PushIdentityMatrices();
    glOrtho(0, viewWidth, viewHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);  // DrawText pushes the modelview, never the short projection stack
}

void cEngine::EndTextOverlay() {
    PopBothMatrices();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
}

/* Not called by the engine itself. */

void cEngine::DrawTextOrtho(const char* text, float x, float y, float z, float scale, float r, float g,
                            float b, float a) {
    BeginTextOverlay();
    DrawText(text, x, y, z, scale, scale, r, g, b, a);
    EndTextOverlay();
}

void cEngine::DrawTextFlipped(const char* text, float x, float y, float z, float scale, float r, float g,
                              float b, float a) {
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);  // left on the matrix, as callers expect
    DrawText(text, x, y, z, scale, scale, r, g, b, a);
}

void cEngine::DrawTextColored(const char* text, float x, float y, const float colour[4]) {
    DrawTextColored(text, x, y, -1.0f, colour);
}

void cEngine::DrawTextColored(const char* text, float x, float y, float z, const float colour[4]) {
    DrawText(text, x, y, z, 12.0f, 10.0f, colour[0], colour[1], colour[2], colour[3]);
}

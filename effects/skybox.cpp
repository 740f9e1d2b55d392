#include "effects/skybox.h"

#include <epoxy/gl.h>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/gl_setup.h"

namespace {

// Corners of each face in drawing order (top, bottom, left, right, back,
// front), in units of the half size; texture coordinates (0, 1), (1, 1),
// (1, 0), (0, 0) at the four corners. Fronts are clockwise seen from inside.
const int kCorners[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
};
const int kTexCoords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

}  // namespace

cSkybox::cSkybox(cEngine* engine) : engine(engine), halfSize(TruncateToInt(engine->farPlane) / 2) {}

cSkybox::~cSkybox() {}

int cSkybox::SetActive(int flag) {
    active = uint8_t(flag);
    return 1;
}

int cSkybox::SetSize(int edge) {
    halfSize = edge / 2;
    return 1;
}

int cSkybox::SetRotation(float x, float y, float z) {
    rotation[0] = x;
    rotation[1] = y;
    rotation[2] = z;
    return 1;
}

int cSkybox::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
    return 1;
}

int cSkybox::LoadFaces(const char* baseName) {
    firstFace = int16_t(engine->LoadSkyTextures(baseName, faces));
    return firstFace;
}

void cSkybox::Draw() {
    if (!active) return;
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);  // the last pass (the statistics text, the blur's background) may leave it on
    UseTextureUnitZero();
    glColor4fv(color);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (engine->sampleView) {
        // The camera fields hold look-at points: turn with the view itself.
        float turn[16];
        for (int i = 0; i < 16; i++) turn[i] = engine->cameraMatrix[i];
        turn[12] = turn[13] = turn[14] = 0;
        glLoadMatrixf(turn);
    } else {
        glLoadIdentity();
        glRotatef(engine->cameraRotation.x, 1, 0, 0);
        glRotatef(engine->cameraRotation.y, 0, 1, 0);
        glRotatef(engine->cameraRotation.z, 0, 0, 1);
    }
    glRotatef(rotation[0], 1, 0, 0);
    glRotatef(rotation[1], 0, 1, 0);
    glRotatef(rotation[2], 0, 0, 1);
    const int h = halfSize;
    for (int f = 0; f < 6; f++) {
        const int slot = faces[f];
        // A face whose image did not load is left out rather than drawn with
        // whatever the slot (the font's, for 0) holds.
        if (slot <= 0 || !engine->Holds2DTexture(slot)) continue;
        glBindTexture(GL_TEXTURE_2D, engine->textures[slot].glName);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; c++) {
            glTexCoord2i(kTexCoords[c][0], kTexCoords[c][1]);
            glVertex3i(kCorners[f][c][0] * h, kCorners[f][c][1] * h, kCorners[f][c][2] * h);
        }
        glEnd();
        engine->polygonCount += 2;
    }
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
}

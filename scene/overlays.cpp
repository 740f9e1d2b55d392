// Debugging overlays of an object: its boxes with mesh numbers, the number of
// every vertex, or the number of every visible triangle. They draw for every
// object, inactive ones included, from what its last culling left, in the
// state the frame's debug pass sets (no depth test, culling or depth writes,
// blending on); the lines cover the scene, the labels are drawn in the text
// state, their glyphs added to it.
#include <epoxy/gl.h>

#include <cstdio>

#include "engine/engine.h"
#include "engine/files.h"
#include "scene/object.h"
#include "scene/wire_box.h"

namespace {

// Room for three integers and their two separators.
constexpr int kLabelSize = 3 * 11 + 2 + 1;

// The label drawn before a box left the text's blend function.
void DrawBoxLines(const Vec3 corners[8], float r, float g, float b) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(r, g, b);
    DrawBoxWireframe(corners);
}

}  // namespace

void cObject::DrawBoxes() {
    char label[kLabelSize];
    for (int i = 0; i < meshCount; i++) {
        const cMesh& mesh = meshes[i];
        DrawBoxLines(mesh.worldBox, 0, 0.5f, 0);
        // The wireframe switches culling and depth test back on; the label is
        // drawn in the overlay's state, or it would be culled or hidden.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        engine->UseTextState();
        std::snprintf(label, sizeof label, "%d", i);
        const Vec3& at = mesh.worldBox[0];
        engine->DrawText(label, at.x, at.y, at.z, 0.2f, 0.2f, 0.5f, 0.5f, 0.5f, 1);
    }
    DrawBoxLines(worldBox, 1, 1, 0);
}

void cObject::DrawVertexNumbers() {
    char label[kLabelSize];
    PushTransform();
    engine->UseTextState();
    glDisable(GL_CULL_FACE);
    for (int i = 0; i < meshCount; i++) {
        const cMesh& mesh = meshes[i];
        if (!mesh.visible || !mesh.positions) continue;
        for (int j = 0; j < mesh.vertexCount; j++) {
            std::snprintf(label, sizeof label, "%d-%d", i, j);
            const Vec3& p = mesh.positions[j];
            engine->DrawText(label, p.x, p.y, p.z, 0.015f, 0.02f, 0, 0.5f, 0, 1);
        }
    }
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

void cObject::DrawFaceNumbers() {
    char label[kLabelSize];
    PushTransform();
    glDisable(GL_CULL_FACE);
    engine->UseTextState();
    for (int i = 0; i < meshCount; i++) {
        const cMesh& mesh = meshes[i];
        if (!mesh.visible || !mesh.positions) continue;
        for (int g = 0; g < mesh.groupCount; g++) {
            const cFaceGroup& group = mesh.groups[g];
            if (!group.visibleIndices) continue;
            for (int k = 0; k < group.visibleCount; k++) {
                std::snprintf(label, sizeof label, "%d,%d,%d", i, g, k);
                const Vec3& p = mesh.positions[group.visibleIndices[3 * k]];
                engine->DrawText(label, p.x, p.y, p.z, 0.015f, 0.02f, 0.5f, 0.5f, 0, 1);
            }
        }
    }
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

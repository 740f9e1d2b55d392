// The wireframe of a bounding box (see wire_box.h).
#include "scene/wire_box.h"

#include <epoxy/gl.h>

void DrawBoxWireframe(const Vec3 corners[8]) {
    // Five strips that together cover the twelve edges.
    static const int kStrips[5][5] = {
        {0, 1, 2, 3, 0}, {4, 5, 1, 0, 4}, {1, 5, 6, 2, 1}, {4, 0, 3, 7, 4}, {5, 4, 7, 6, 5}};
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (const auto& strip : kStrips) {
        glBegin(GL_LINE_STRIP);
        for (int corner : strip) glVertex3f(corners[corner].x, corners[corner].y, corners[corner].z);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

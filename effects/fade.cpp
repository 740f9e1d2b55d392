// Screen fade: a quad of one colour over the finished frame whose alpha moves
// by a step at most once per frame and only after more than 20 ms (the stored
// time lies 10 ms ahead and must be passed by more than 10 ms). The state
// lives in the engine. The first call starts the fade and draws nothing; while
// it runs every call draws the quad with the alpha from before its step, and
// the step that takes the alpha to 0 or below, or 1 or above, ends it.
#include <epoxy/gl.h>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/gl_setup.h"

int cEngine::Fade(float r, float g, float b, float a, float step) {
    if (!fading) {
        fading = 1;
        fadeColor[0] = r;
        fadeColor[1] = g;
        fadeColor[2] = b;
        fadeColor[3] = a;
        fadeStep = step;
        fadeNextStep = 0;
        return 1;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glFrontFace(GL_CW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    UseScreenPassState();
    {
        cScreenMatrices screen;
        glColor4fv(fadeColor);
        DrawScreenQuad();
    }
    if (now > fadeNextStep + 10) {
        fadeNextStep = now + 10;
        fadeColor[3] += fadeStep;
        if (fadeColor[3] <= 0.0f || fadeColor[3] >= 1.0f) fading = 0;
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    return 1;
}

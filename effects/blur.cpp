// Blur: frame feedback. Capture copies the finished window into a texture at
// least the view's size (the view rounded up to the texture-size ladder);
// DrawBackground draws the window's part of that copy right after the next
// clear, tinted and scaled about the centre, without depth, so the new scene
// covers it wherever it draws. With the default grey 0.5 every older frame
// shows at half the brightness of the one after it.
#include "effects/blur.h"

#include <epoxy/gl.h>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/gl_setup.h"

cBlur::cBlur(cEngine* engine, float grey) : engine(engine), color{grey, grey, grey, 1.0f} {}

cBlur::~cBlur() {
    active = 0;
    if (texture != 0) engine->DeleteTexture(texture);
    texture = 0;
}

int cBlur::SetActive(int flag) {
    active = flag != 0 ? 1 : 0;
    return 1;
}

int cBlur::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
    return 1;
}

int cBlur::SetDuration(int frames) {
    duration = frames;
    return 1;
}

int cBlur::SetScale(float sx, float sy) {
    scale[0] = sx;
    scale[1] = sy;
    return 1;
}

int cBlur::SetScale(float s) { return SetScale(s, s); }

void cBlur::Capture() {
    if (!active) return;
    counter += 1;
    if (counter < duration) return;
    cMultisampleOff multisample(*engine);
    const int covered = CoverViewTexture(*engine, &texture, GL_CLAMP_TO_EDGE);
    if (covered < 0) {
        active = 0;
        return;
    }
    if (!covered) return;  // the table is full: the next capture tries again
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    CopyScreenToTexture(*engine, texture);
    counter = 0;
}

void cBlur::DrawBackground() {
    if (!active) return;
    const GLuint name = EffectTextureName(*engine, texture);
    if (!name) return;
    const cTextureSlot& t = engine->textures[texture];
    cMultisampleOff multisample(*engine);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    UseScreenPassState();  // the first pass of the frame: the last frame's state is still in force
    {
        cScreenMatrices screen;
        const float tx = float(engine->viewWidth) / float(t.width);
        const float ty = float(engine->viewHeight) / float(t.height);
        glBindTexture(GL_TEXTURE_2D, name);
        glColor4fv(color);
        DrawScreenQuad(scale[0], scale[1], tx, ty);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);  // left on for what follows
}

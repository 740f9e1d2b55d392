// The framebuffer render target. Every GL binding it changes outside Begin/End
// (framebuffer, renderbuffer, the unit's 2D texture) is put back as found.
#include "resources/render_target.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

// Captures the framebuffer, renderbuffer and active unit's 2D texture bindings when made and binds
// them again when it goes out of scope, so the constructor's binds never outlive it.
struct SavedBindings {
    GLint framebuffer = 0, renderbuffer = 0, texture = 0;
    SavedBindings() {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &renderbuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    }
    ~SavedBindings() {
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, GLuint(renderbuffer));
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(framebuffer));
    }
};

}  // namespace

// Both bounds are inclusive and the fraction is dropped: 512.7 with a limit of 4096 gives 512,
// while 0.5 or 5000 give 0. A NaN fails both comparisons and also gives 0.
int cRenderTarget::Side(float s, int limit) { return s >= 1.0f && s <= float(limit) ? int(s) : 0; }

cRenderTarget::cRenderTarget(void* owner, float size) : owner(owner), size(size) {
    SavedBindings saved;
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // Both attachments share one side, so the smaller of the two driver limits bounds it.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxRenderbuffer);
    // A side the driver refuses would only raise GL errors: the target stays incomplete.
    const int side = Side(size, std::min(maxTexture, maxRenderbuffer));

    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);

    glGenTextures(1, &colorTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (side > 0) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colorTexture, 0);

    glGenRenderbuffersEXT(1, &depthBuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthBuffer);
    if (side > 0) glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32, side, side);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 depthBuffer);

    // Checked while this framebuffer is still bound; the saved bindings come back only when the
    // constructor returns.
    complete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

cRenderTarget::~cRenderTarget() {
    enabled = 0;
    glDeleteTextures(1, &colorTexture);
    glDeleteRenderbuffersEXT(1, &depthBuffer);
    glDeleteFramebuffersEXT(1, &framebuffer);
}

// An incomplete target ignores the request, so Begin, End and Draw stay no-ops for it.
void cRenderTarget::SetEnabled(int value) { enabled = complete ? uint8_t(value) : 0; }

void cRenderTarget::Begin(int clear) {
    if (!enabled) return;
    // Begin and End pair without nesting: a second Begin before End would save this target's own
    // framebuffer and viewport as the ones to go back to.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    // Truncates like Side; enabled implies complete, so size was within the driver limits.
    const int side = int(size);
    glViewport(0, 0, side, side);
    glMatrixMode(GL_MODELVIEW);
    // The caller's modelview matrix is replaced, and End does not bring it back.
    glLoadIdentity();
    if (clear) {
        GLfloat saved[4];
        // The clear colour is saved and put back so that only this clear uses opaque black.
        glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(saved[0], saved[1], saved[2], saved[3]);
    }
}

void cRenderTarget::End() {
    // Disabling the target between Begin and End leaves it bound, since End then returns at once.
    if (!enabled) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFramebuffer));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

void cRenderTarget::Draw(float x, float y) {
    if (!enabled) return;
    const float s = size;
    // Two triangles. The target's bottom row runs along the top edge (y + size): the
    // image stands upright under a projection whose y grows downwards.
    const GLfloat vertices[6][3] = {{x, y, 0}, {x + s, y, 0},     {x + s, y + s, 0},
                                    {x, y, 0}, {x + s, y + s, 0}, {x, y + s, 0}};
    const GLfloat coords[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    // White vertex colours leave the texels as they are under GL_MODULATE.
    const GLfloat colors[6][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                  {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    // GL_TEXTURE_2D stays enabled and the colour texture stays bound after the draw.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glColorPointer(4, GL_FLOAT, 0, colors);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

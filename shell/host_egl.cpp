// Headless host: an EGL context with no display server.
//
// Mesa's surfaceless platform with a pbuffer surface of the asked size. A
// pbuffer has one colour buffer and its swap does nothing, so the buffer
// keeps the last frame and reading it answers what the frame showed. The
// swap submits nothing either: each frame ends with a flush, or the driver
// queues frame after frame and memory grows without bound. When no
// pbuffer config exists, the context is made current without a surface and
// an offscreen framebuffer object of the size stands in for the pbuffer
// (GL then refuses the engine's glDrawBuffer(GL_BACK) with an error and
// drawing stays on the attachment). A pass that draws after the swap (the
// screen-mode bloom) first asks the host to keep the swapped frame: it is
// copied into a framebuffer of its own, which reading answers until the next swap.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <dlfcn.h>

#include <link.h>

#include <cstring>

#include "shell/host.h"

namespace {

struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint fbo = 0, colour = 0, depthStencil = 0;  // surfaceless fallback only
    GLuint shownFbo = 0, shownColour = 0;          // the kept frame
    bool kept = false;                             // shownFbo holds the frame last swapped
    int width = 0, height = 0;
};

EglState* State(cHost* host) { return static_cast<EglState*>(host->impl); }

bool EglMakeCurrent(cHost* host) {
    EglState* s = State(host);
    if (!eglMakeCurrent(s->display, s->surface, s->surface, s->context)) return false;
    if (s->fbo) glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    return true;
}

void EglSwap(cHost* host) {
    EglState* s = State(host);
    s->kept = false;
    if (s->surface != EGL_NO_SURFACE) eglSwapBuffers(s->display, s->surface);
    glFlush();  // the frame's work goes to the driver now, not queued behind the next
}

void EglSwapInterval(cHost* host, int interval) {
    EglState* s = State(host);
    if (s->surface != EGL_NO_SURFACE) eglSwapInterval(s->display, interval);
}

void EglSize(cHost* host, int* width, int* height) {
    *width = State(host)->width;
    *height = State(host)->height;
}

// Copies the colour buffer into shownFbo (made at the first call).
void EglKeepShown(cHost* host) {
    EglState* s = State(host);
    if (!s->shownFbo) {
        glGenFramebuffers(1, &s->shownFbo);
        glGenRenderbuffers(1, &s->shownColour);
        glBindRenderbuffer(GL_RENDERBUFFER, s->shownColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, s->width, s->height);
        glBindFramebuffer(GL_FRAMEBUFFER, s->shownFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->shownColour);
        glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    }
    GLint readBuffer = 0, drawBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
    if (!s->fbo) glReadBuffer(GLenum(drawBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->shownFbo);
    glBlitFramebuffer(0, 0, s->width, s->height, 0, 0, s->width, s->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    glReadBuffer(GLenum(readBuffer));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    s->kept = true;
}

bool EglReadShownFrame(cHost* host, std::vector<uint8_t>* rgba, int* width, int* height) {
    EglState* s = State(host);
    if (!EglMakeCurrent(host)) return false;
    *width = s->width;
    *height = s->height;
    if (s->kept) {
        glBindFramebuffer(GL_FRAMEBUFFER, s->shownFbo);
        ReadColourBuffer(GL_COLOR_ATTACHMENT0, s->width, s->height, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
        return true;
    }
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    ReadColourBuffer(s->fbo ? GL_COLOR_ATTACHMENT0 : GLenum(drawBuffer), s->width, s->height, rgba);
    return true;  // the GL error state is left to the caller's checks
}

void EglClose(cHost* host) {
    EglState* s = State(host);
    if (s->display != EGL_NO_DISPLAY) {
        if ((s->fbo || s->shownFbo) && eglMakeCurrent(s->display, s->surface, s->surface, s->context)) {
            glDeleteFramebuffers(1, &s->fbo);
            glDeleteRenderbuffers(1, &s->colour);
            glDeleteRenderbuffers(1, &s->depthStencil);
            glDeleteFramebuffers(1, &s->shownFbo);
            glDeleteRenderbuffers(1, &s->shownColour);
        }
        eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s->surface != EGL_NO_SURFACE) eglDestroySurface(s->display, s->surface);
        if (s->context != EGL_NO_CONTEXT) eglDestroyContext(s->display, s->context);
        eglTerminate(s->display);
    }
    delete s;
}

// The GL driver is loaded by eglInitialize and unloaded by eglTerminate; it
// keeps some allocations until the process ends, which the leak checker then
// finds without a module to name. Pinning the driver keeps it (and its
// memory) reachable until exit.
int PinModule(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && (strstr(name, "_dri.so") || strstr(name, "libgallium")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void KeepDriverLoaded() { dl_iterate_phdr(PinModule, nullptr); }

EGLDisplay OpenDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

bool ChooseConfig(EGLDisplay display, const cHostOptions& o, EGLint surfaceType, EGLConfig* config) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 surfaceType,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 o.depthBits,
                                 EGL_STENCIL_SIZE,
                                 o.stencilBits,
                                 EGL_SAMPLE_BUFFERS,
                                 o.samples > 0 ? 1 : 0,
                                 EGL_SAMPLES,
                                 o.samples,
                                 EGL_NONE};
    EGLint n = 0;
    return eglChooseConfig(display, attributes, config, 1, &n) && n > 0;
}

bool MakeOffscreenFramebuffer(EglState* s) {
    glGenFramebuffers(1, &s->fbo);
    glGenRenderbuffers(1, &s->colour);
    glGenRenderbuffers(1, &s->depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, s->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, s->width, s->height);
    glBindRenderbuffer(GL_RENDERBUFFER, s->depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, s->width, s->height);
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->depthStencil);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

cHost* OpenEglHost(const cHostOptions& options, std::string* error) {
    auto fail = [&](cHost* host, const char* message) -> cHost* {
        if (error) *error = message;
        CloseHost(host);
        return nullptr;
    };
    if (options.width <= 0 || options.height <= 0) return fail(nullptr, "headless context: bad size");
    EglState* s = new EglState;
    cHost* host =
        new cHost{EglMakeCurrent, EglSwap, EglSwapInterval, EglSize, EglReadShownFrame, EglClose, s};
    host->keepShown = EglKeepShown;
    s->width = options.width;
    s->height = options.height;

    s->display = OpenDisplay();
    if (s->display == EGL_NO_DISPLAY || !eglInitialize(s->display, nullptr, nullptr))
        return fail(host, "headless context: no EGL display");
    KeepDriverLoaded();
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(host, "headless context: EGL has no desktop OpenGL");

    EGLConfig config;
    bool pbuffer = !options.surfaceless && ChooseConfig(s->display, options, EGL_PBUFFER_BIT, &config);
    if (!pbuffer && !ChooseConfig(s->display, options, 0, &config))
        return fail(host, "headless context: no EGL config with RGBA8, depth and stencil");
    s->context = eglCreateContext(s->display, config, EGL_NO_CONTEXT, nullptr);
    if (s->context == EGL_NO_CONTEXT) return fail(host, "headless context: cannot create an OpenGL context");
    if (pbuffer) {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
        s->surface = eglCreatePbufferSurface(s->display, config, surfaceAttributes);
        if (s->surface == EGL_NO_SURFACE) return fail(host, "headless context: cannot create a pbuffer");
    }
    if (!eglMakeCurrent(s->display, s->surface, s->surface, s->context))
        return fail(host, "headless context: cannot make the context current");
    if (!pbuffer && !MakeOffscreenFramebuffer(s))
        return fail(host, "headless context: cannot create an offscreen framebuffer");
    return host;
}

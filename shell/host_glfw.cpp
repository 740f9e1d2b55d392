// Window host: a GLFW window and its OpenGL context on the X display.
//
// The pixel format of the shell: double buffer, depth 16, stencil 8 and 2
// samples asked, retried with 0 samples when that cannot be had. After a
// swap the back buffer's contents are undefined (and reading the front
// buffer answers zeros under Xvfb), so when asked to keep the shown frame the
// host copies the back buffer just before each swap.
//
// A window destroyed by another program (XDestroyWindow, as `xdotool
// windowclose` does, rather than the window manager's close) makes every
// later request on it fail, and Xlib's default error handler would print the
// error and end the process with status 1. The host takes the errors that
// say a window or drawable is gone, on its window (or on any window while
// it is being made, before its ids are known), as a close: the window is
// marked lost and asked to close, so the loop ends in the orderly teardown;
// a lost window is no longer drawn to or measured. The errors are caught
// where Xlib turns them into events, per display and per error code, since
// GLFW sets the process's error handler back to Xlib's default after the
// calls it guards.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <cstdio>

#include "shell/host.h"

// GLFW's native access (glfw3native.h, which would also want the Xrandr headers).
extern "C" Display* glfwGetX11Display();
extern "C" Window glfwGetX11Window(GLFWwindow* window);
extern "C" XID glfwGetGLXWindow(GLFWwindow* window);

// Xlib's hook for the conversion of an error from the wire, per display and
// error code (Xlibint.h, whose min and max macros would break the C++ library).
using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
extern "C" WireToError XESetWireToError(Display* display, int errorNumber, WireToError proc);

// Mesa's software GLX reads the window's size with XGetGeometry at each frame
// and uses it unchecked: on a window already destroyed the call fails and
// leaves its outputs as they were, whatever the stack held, and the driver
// then allocates and copies by those sizes. The program exports this
// definition in place of Xlib's (see CMakeLists.txt): the outputs are zero
// when the call fails, and a window of size 0 draws nothing.
extern "C" __attribute__((visibility("default"))) Status XGetGeometry(Display* display, Drawable drawable,
                                                                      Window* root, int* x, int* y,
                                                                      unsigned* width, unsigned* height,
                                                                      unsigned* border, unsigned* depth) {
    using Real =
        Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetGeometry"));
    *root = 0;
    *x = *y = 0;
    *width = *height = *border = *depth = 0;
    return real ? real(display, drawable, root, x, y, width, height, border, depth) : 0;
}

namespace {

struct GlfwState {
    GLFWwindow* window = nullptr;
    bool keepShownFrame = false;
    std::vector<uint8_t> shown;  // the last frame before its swap
    int shownWidth = 0, shownHeight = 0;
};

std::string gLastGlfwError;

void OnGlfwError(int code, const char* description) {
    gLastGlfwError = description ? description : "unknown GLFW error";
}

GlfwState* State(cHost* host) { return static_cast<GlfwState*>(host->impl); }

// The window as the X server knows it. The ids outlive the host: errors on a
// window already gone may still arrive while it is being closed.
GLFWwindow* gXWindow = nullptr;         // null while it is being made and once it is closed
unsigned long gXWindowIds[2] = {0, 0};  // the X window and its GLX drawable; 0 while being made
bool gXWindowLost = false;

// Error codes that say a window or drawable does not exist, each with the
// conversion it had before (Xlib's, or an extension's).
struct cGoneError {
    int code;
    WireToError previous;
};
cGoneError gGoneErrors[7];
int gGoneErrorCount = 0;

Bool OnGoneError(Display* display, XErrorEvent* error, xError* wire) {
    const unsigned long id = error->resourceid;
    // While the window is being made, and once it is lost, the driver's own
    // requests on it fail too (a GC made on it that is freed later).
    const bool ours = gXWindowIds[0] == 0 || gXWindowLost || id == gXWindowIds[0] || id == gXWindowIds[1];
    if (!ours) {
        for (int i = 0; i < gGoneErrorCount; i++)
            if (gGoneErrors[i].code == error->error_code)
                return gGoneErrors[i].previous ? gGoneErrors[i].previous(display, error, wire) : True;
        return True;
    }
    if (!gXWindowLost) {
        gXWindowLost = true;
        std::fprintf(stderr, "morvane: the window was destroyed by another program\n");
        if (gXWindow) glfwSetWindowShouldClose(gXWindow, GLFW_TRUE);
    }
    return False;  // not reported
}

// Once per display: BadWindow, BadDrawable and BadGC, and GLX's errors for a
// bad drawable, window or current drawable, go through OnGoneError.
void CatchGoneWindowErrors(Display* display) {
    static Display* caught = nullptr;
    if (!display || display == caught) return;
    caught = display;
    gGoneErrorCount = 0;
    int codes[7] = {BadWindow, BadDrawable, BadGC, -1, -1, -1, -1};
    int major = 0, event = 0, glx = 0;
    if (XQueryExtension(display, "GLX", &major, &event, &glx)) {
        codes[3] = glx + 2;   // GLXBadDrawable
        codes[4] = glx + 5;   // GLXBadCurrentWindow
        codes[5] = glx + 11;  // GLXBadCurrentDrawable
        codes[6] = glx + 12;  // GLXBadWindow
    }
    for (int code : codes) {
        if (code < 0 || code > 255) continue;
        gGoneErrors[gGoneErrorCount++] = {code, XESetWireToError(display, code, OnGoneError)};
    }
}

bool GlfwMakeCurrent(cHost* host) {
    glfwMakeContextCurrent(State(host)->window);
    return glfwGetCurrentContext() == State(host)->window;
}

// The window's size; 0 by 0 once it is lost (GLFW then answers what its
// failed request left).
void WindowSize(GlfwState* s, int* width, int* height) {
    int w = 0, h = 0;
    if (!gXWindowLost) glfwGetFramebufferSize(s->window, &w, &h);
    if (gXWindowLost) w = h = 0;
    *width = w;
    *height = h;
}

void GlfwSwap(cHost* host) {
    GlfwState* s = State(host);
    int w = 0, h = 0;
    WindowSize(s, &w, &h);
    if (gXWindowLost) return;  // the last frame shown stays kept
    if (s->keepShownFrame) {
        s->shownWidth = w;
        s->shownHeight = h;
        ReadColourBuffer(GL_BACK, w, h, &s->shown);
    }
    glfwSwapBuffers(s->window);
}

void GlfwSwapInterval(cHost* host, int interval) {
    GlfwMakeCurrent(host);
    glfwSwapInterval(interval);
}

void GlfwSize(cHost* host, int* width, int* height) { WindowSize(State(host), width, height); }

bool GlfwReadShownFrame(cHost* host, std::vector<uint8_t>* rgba, int* width, int* height) {
    GlfwState* s = State(host);
    if (s->shown.empty()) return false;
    *rgba = s->shown;
    *width = s->shownWidth;
    *height = s->shownHeight;
    return true;
}

void GlfwClose(cHost* host) {
    GlfwState* s = State(host);
    gXWindow = nullptr;
    if (s->window) glfwDestroyWindow(s->window);
    // GLFW stays initialised for the rest of the process: glfwTerminate
    // unloads the GL driver, and what the driver still held would then be
    // unreachable (a leak report with no module) and its X resources lost.
    delete s;
}

}  // namespace

cHost* OpenGlfwHost(const cHostOptions& options, std::string* error) {
    glfwSetErrorCallback(OnGlfwError);
    gLastGlfwError.clear();
    if (!glfwInit()) {
        if (error) *error = "cannot open a window: " + gLastGlfwError;
        return nullptr;
    }
    CatchGoneWindowErrors(glfwGetX11Display());
    gXWindow = nullptr;
    gXWindowIds[0] = gXWindowIds[1] = 0;
    gXWindowLost = false;
    GLFWwindow* window = nullptr;
    for (int samples : {options.samples, 0}) {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
        glfwWindowHint(GLFW_RED_BITS, 8);
        glfwWindowHint(GLFW_GREEN_BITS, 8);
        glfwWindowHint(GLFW_BLUE_BITS, 8);
        glfwWindowHint(GLFW_ALPHA_BITS, 8);
        glfwWindowHint(GLFW_DEPTH_BITS, options.depthBits);
        glfwWindowHint(GLFW_STENCIL_BITS, options.stencilBits);
        glfwWindowHint(GLFW_SAMPLES, samples);
        // Made hidden and mapped below: GLFW's own showing waits for the window
        // to become visible, and never stops waiting for one destroyed first.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(options.width, options.height, options.title, nullptr, nullptr);
        if (window || samples == 0 || gXWindowLost) break;
    }
    if (!window) {
        if (error) *error = "cannot open a window with an OpenGL context: " + gLastGlfwError;
        glfwTerminate();
        return nullptr;
    }
    GlfwState* s = new GlfwState;
    s->window = window;
    gXWindow = window;
    gXWindowIds[0] = glfwGetX11Window(window);
    gXWindowIds[1] = glfwGetGLXWindow(window);
    if (gXWindowLost) glfwSetWindowShouldClose(window, GLFW_TRUE);  // gone while it was made
    if (options.visible) {
        XMapWindow(glfwGetX11Display(), gXWindowIds[0]);
        XFlush(glfwGetX11Display());
    }
    s->keepShownFrame = options.keepShownFrame;
    cHost* host =
        new cHost{GlfwMakeCurrent, GlfwSwap, GlfwSwapInterval, GlfwSize, GlfwReadShownFrame, GlfwClose, s};
    glfwMakeContextCurrent(window);
    return host;
}

GLFWwindow* GlfwHostWindow(cHost* host) {
    return host && host->close == GlfwClose ? State(host)->window : nullptr;
}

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
// error and end the process with status 1. The host's handler takes an error
// on its window as a close: the window is marked lost and asked to close, so
// the loop ends in the orderly teardown; a lost window is no longer drawn to
// or measured.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "shell/host.h"

// GLFW's native access (glfw3native.h, which would also want the Xrandr headers).
extern "C" Window glfwGetX11Window(GLFWwindow* window);
extern "C" XID glfwGetGLXWindow(GLFWwindow* window);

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

// The open window as the X server knows it. The ids outlive the host: errors
// on a window already gone may still arrive while it is being closed.
GLFWwindow* gXWindow = nullptr;  // null once the host is closed
unsigned long gXWindowIds[2] = {0, 0};  // the X window and its GLX drawable
bool gXWindowLost = false;
XErrorHandler gDefaultXErrorHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
    const unsigned long id = error->resourceid;
    if (id == 0 || (id != gXWindowIds[0] && id != gXWindowIds[1]))
        return gDefaultXErrorHandler ? gDefaultXErrorHandler(display, error) : 0;
    if (!gXWindowLost) {
        gXWindowLost = true;
        std::fprintf(stderr, "morvane: the window was destroyed by another program\n");
        if (gXWindow) glfwSetWindowShouldClose(gXWindow, GLFW_TRUE);
    }
    return 0;
}

// Until the window closes, errors on it go to OnXError. Installed again at
// each use: GLFW puts the default handler back after the calls it guards.
void WatchWindowErrors() {
    XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError) gDefaultXErrorHandler = previous;
}

bool GlfwMakeCurrent(cHost* host) {
    WatchWindowErrors();
    glfwMakeContextCurrent(State(host)->window);
    return glfwGetCurrentContext() == State(host)->window;
}

// The window's size; 0 by 0 once it is lost (GLFW then answers what its
// failed request left).
void WindowSize(GlfwState* s, int* width, int* height) {
    WatchWindowErrors();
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
    WatchWindowErrors();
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
        glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
        window = glfwCreateWindow(options.width, options.height, options.title, nullptr, nullptr);
        if (window || samples == 0) break;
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
    gXWindowLost = false;
    WatchWindowErrors();
    s->keepShownFrame = options.keepShownFrame;
    cHost* host =
        new cHost{GlfwMakeCurrent, GlfwSwap, GlfwSwapInterval, GlfwSize, GlfwReadShownFrame, GlfwClose, s};
    glfwMakeContextCurrent(window);
    return host;
}

GLFWwindow* GlfwHostWindow(cHost* host) {
    return host && host->close == GlfwClose ? State(host)->window : nullptr;
}

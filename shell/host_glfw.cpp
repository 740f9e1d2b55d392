// Window host: a GLFW window and its OpenGL context on the X display.
//
// The pixel format of the shell: double buffer, depth 16, stencil 8 and 2
// samples asked, retried with 0 samples when that cannot be had. After a
// swap the back buffer's contents are undefined (and reading the front
// buffer answers zeros under Xvfb), so when asked to keep the shown frame the
// host copies the back buffer just before each swap.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "shell/host.h"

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

bool GlfwMakeCurrent(cHost* host) {
    glfwMakeContextCurrent(State(host)->window);
    return glfwGetCurrentContext() == State(host)->window;
}

void ReadBackBuffer(GlfwState* s) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(s->window, &w, &h);
    s->shownWidth = w;
    s->shownHeight = h;
    ReadColourBuffer(GL_BACK, w, h, &s->shown);
}

void GlfwSwap(cHost* host) {
    GlfwState* s = State(host);
    if (s->keepShownFrame) ReadBackBuffer(s);
    glfwSwapBuffers(s->window);
}

void GlfwSwapInterval(cHost* host, int interval) {
    GlfwMakeCurrent(host);
    glfwSwapInterval(interval);
}

void GlfwSize(cHost* host, int* width, int* height) {
    glfwGetFramebufferSize(State(host)->window, width, height);
}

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
    s->keepShownFrame = options.keepShownFrame;
    cHost* host =
        new cHost{GlfwMakeCurrent, GlfwSwap, GlfwSwapInterval, GlfwSize, GlfwReadShownFrame, GlfwClose, s};
    glfwMakeContextCurrent(window);
    return host;
}

GLFWwindow* GlfwHostWindow(cHost* host) {
    return host && host->close == GlfwClose ? State(host)->window : nullptr;
}

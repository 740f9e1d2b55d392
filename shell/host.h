// The host: what the engine and the shell need of a GL context and its
// surface, behind a short table of functions. Two hosts implement it: a GLFW
// window (host_glfw.cpp) and a headless EGL pbuffer or surfaceless context
// (host_egl.cpp). Nothing outside shell/ knows which one runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cHost {
    // The implementation's entry points, in this order; every one is set by
    // the host's Open (brace-initialised with impl last).
    bool (*makeCurrent)(cHost* host) = nullptr;
    void (*swap)(cHost* host) = nullptr;
    void (*swapInterval)(cHost* host, int interval) = nullptr;
    void (*size)(cHost* host, int* width, int* height) = nullptr;
    bool (*readShownFrame)(cHost* host, std::vector<uint8_t>* rgba, int* width, int* height) = nullptr;
    void (*close)(cHost* host) = nullptr;
    void* impl = nullptr;    // the implementation's own state
    int swapCount = 0;       // buffer swaps so far
    // Optional: keeps the frame just swapped as the shown frame, so drawing
    // into the buffer before the next swap does not change what
    // ReadShownFrame answers. A host whose front buffer is its own leaves it null.
    void (*keepShown)(cHost* host) = nullptr;

    // Makes the context current on this thread; false when that fails.
    bool MakeCurrent() { return makeCurrent(this); }
    // Shows the frame drawn into the back buffer.
    void Swap() {
        swapCount++;
        swap(this);
    }
    // Called after a swap by a pass that draws into the buffer before the next frame.
    void KeepShownFrame() {
        if (keepShown) keepShown(this);
    }
    void SetSwapInterval(int interval) { swapInterval(this, interval); }
    // Framebuffer size in pixels.
    void Size(int* width, int* height) { size(this, width, height); }
    // The frame last shown, RGBA rows bottom row first (as glReadPixels gives
    // them); false when it cannot be read.
    bool ReadShownFrame(std::vector<uint8_t>* rgba, int* width, int* height) {
        return readShownFrame(this, rgba, width, height);
    }
};

struct cHostOptions {
    int width = 800;
    int height = 600;
    int samples = 0;         // multisample samples asked; the window falls back to 0
    int depthBits = 16;
    int stencilBits = 8;
    bool visible = true;     // window host only
    bool keepShownFrame = false;  // window host: copy each frame before its swap
    bool surfaceless = false;     // headless host: skip the pbuffer, draw into a framebuffer object
    const char* title = "Morvane";
};

// A headless EGL context of the given size (pbuffer, or surfaceless with an
// offscreen framebuffer when no pbuffer config exists). nullptr with a
// one-line message in *error when none can be made.
cHost* OpenEglHost(const cHostOptions& options, std::string* error);

// A GLFW window with its context on the X display; nullptr and *error on failure.
cHost* OpenGlfwHost(const cHostOptions& options, std::string* error);

// The window of a GLFW host (nullptr for any other host).
struct GLFWwindow;
GLFWwindow* GlfwHostWindow(cHost* host);

// The current context's colour buffer `buffer` (a GLenum) as RGBA rows,
// bottom row first; the read buffer and pack alignment are kept.
void ReadColourBuffer(unsigned buffer, int width, int height, std::vector<uint8_t>* rgba);

// Closes the context and surface and frees the host (nullptr does nothing).
void CloseHost(cHost* host);

// The hosts: a GLFW window (host_glfw.cpp) and a headless EGL pbuffer or
// surfaceless context (host_egl.cpp), each filling the record of
// engine/host.h. Nothing outside shell/ knows which one runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/host.h"

struct cHostOptions {
    int width = 800;
    int height = 600;
    int samples = 0;  // multisample samples asked; the window falls back to 0
    int depthBits = 16;
    int stencilBits = 8;
    bool visible = true;          // window host only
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

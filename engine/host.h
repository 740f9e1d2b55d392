// cHost: what the engine needs of a GL context and its surface, behind a
// short table of functions that the shell's hosts fill in (shell/host.h).
#pragma once

#include <cstdint>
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
    void* impl = nullptr;  // the implementation's own state
    int swapCount = 0;     // buffer swaps so far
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

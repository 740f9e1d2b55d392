// cRenderTarget: a square off-screen render target on a framebuffer object.
//
// An RGBA colour texture (outside the texture table) and a 32-bit depth
// renderbuffer, attached to one framebuffer. A pass renders into it between
// Begin and End and then draws it as a textured square with Draw. Construction
// and End bind back the framebuffer and viewport that were current before, so
// drawing after them lands where it did. A target whose framebuffer is not
// complete (a side of 0, or above what the driver allows) can never be enabled.
#pragma once

#include <cstdint>

class cRenderTarget {
public:
    void* owner;           // stored, not used
    float size;            // side of the square, pixels
    uint8_t enabled = 0;   // Begin and Draw act only while set
    uint8_t complete = 0;  // the framebuffer was complete at construction
    uint32_t framebuffer = 0;
    uint32_t colorTexture = 0;        // GL texture name
    uint32_t depthBuffer = 0;         // renderbuffer name
    int32_t previousFramebuffer = 0;  // bound before Begin, bound again by End
    int32_t previousViewport[4] = {};

    // Builds the target; needs a current context with framebuffer objects.
    cRenderTarget(void* owner, float size);
    ~cRenderTarget();
    cRenderTarget(const cRenderTarget&) = delete;
    cRenderTarget& operator=(const cRenderTarget&) = delete;

    // enabled := value while complete, else 0.
    void SetEnabled(int value);
    // Binds the target with a viewport of its size and an identity modelview;
    // with clear, clears colour and depth to (0, 0, 0, 1).
    void Begin(int clear);
    // Binds back the framebuffer and viewport that Begin found.
    void End();
    // The colour texture as a square from (x, y) to (x + size, y + size) at z = 0,
    // through the caller's enabled vertex, texture-coordinate and colour arrays.
    void Draw(float x, float y);

    // The side in whole pixels: size truncated, 0 when it is not within 1..limit.
    static int Side(float size, int limit);
};

// Helpers of the capture tests: a capture on the scripted backend for one
// test, coded frames, and reads of the capture's frame under its lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/capture.h"
#include "engine/capture_scripted.h"
#include "engine/video_capture.h"

namespace capture {

// The scripted backend, empty, for the test: a capture of the scope's own, or
// the one given (an engine's), set to it; at the end the capture is stopped
// and the given one set back to no backend.
struct ScriptedScope {
    cVideoCapture own{&kScriptedCapture};
    cVideoCapture& capture;
    ScriptedScope() : capture(own) { ScriptedCaptureReset(); }
    explicit ScriptedScope(cVideoCapture& given) : capture(given) {
        ScriptedCaptureReset();
        capture.backend = &kScriptedCapture;
    }
    ~ScriptedScope() {
        capture.StopVideoCapture();
        ScriptedCaptureReset();
        capture.backend = &kNoCapture;
    }
};

// width x height ARGB pixels whose bytes count up from `first`, rows `stride`
// bytes apart (0: tight), padding bytes 0xEE.
inline std::vector<uint8_t> CodedFrame(int width, int height, int stride = 0, int first = 0) {
    const int row = width * 4;
    if (stride == 0) stride = row;
    std::vector<uint8_t> bytes(size_t(stride) * size_t(height - 1) + size_t(row), 0xEE);
    int n = first;
    for (int y = 0; y < height; y++)
        for (int i = 0; i < row; i++) bytes[size_t(y * stride + i)] = uint8_t(n++);
    return bytes;
}

// The tight image turned by 180 degrees: pixel (x, y) takes (w-1-x, h-1-y).
inline std::vector<uint8_t> Turned(const std::vector<uint8_t>& tight, int width, int height) {
    std::vector<uint8_t> out(tight.size());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 4; c++)
                out[size_t(((y * width) + x) * 4 + c)] =
                    tight[size_t((((height - 1 - y) * width) + (width - 1 - x)) * 4 + c)];
    return out;
}

// The capture's videoFrame bytes (empty when there is none) and its frame count, under the lock.
inline std::vector<uint8_t> SharedFrame(cVideoCapture& c, uint32_t* count = nullptr) {
    std::lock_guard<std::mutex> g(c.videoFrameLock);
    if (count) *count = c.videoFrameCount;
    if (!c.videoFrame) return {};
    return std::vector<uint8_t>(c.videoFrame, c.videoFrame + size_t(c.videoWidth) * size_t(c.videoHeight) * 4);
}

// Queues the frame and waits until the stream has handled it.
inline void Deliver(const std::vector<uint8_t>& bytes, int width, int height, int stride = 0,
                    eCaptureFormat format = kCaptureARGB32) {
    ScriptedCaptureQueue(bytes, width, height, stride, format);
    ASSERT_TRUE(ScriptedCaptureWaitDrained(5000));
}

}  // namespace capture

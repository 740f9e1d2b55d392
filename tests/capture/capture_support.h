// Helpers of the capture tests: the scripted backend selected for one test,
// coded frames, and reads of the shared frame under its lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/capture.h"
#include "engine/capture_scripted.h"
#include "engine/video_capture.h"

namespace capture {

// Selects the scripted backend, empty, for the test; at the end stops any
// capture and selects no backend again.
struct ScriptedScope {
    ScriptedScope() {
        ScriptedCaptureReset();
        SelectCaptureBackend(&kScriptedCapture);
    }
    ~ScriptedScope() {
        StopVideoCapture(nullptr);
        ScriptedCaptureReset();
        SelectCaptureBackend(nullptr);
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

// videoFrame's bytes (empty when there is none) and its frame count, under the lock.
inline std::vector<uint8_t> SharedFrame(uint32_t* count = nullptr) {
    std::lock_guard<std::mutex> g(videoFrameLock);
    if (count) *count = videoFrameCount;
    if (!videoFrame) return {};
    return std::vector<uint8_t>(videoFrame, videoFrame + size_t(videoWidth) * size_t(videoHeight) * 4);
}

// Queues the frame and waits until the stream has handled it.
inline void Deliver(const std::vector<uint8_t>& bytes, int width, int height, int stride = 0,
                    eCaptureFormat format = kCaptureARGB32) {
    ScriptedCaptureQueue(bytes, width, height, stride, format);
    ASSERT_TRUE(ScriptedCaptureWaitDrained(5000));
}

}  // namespace capture

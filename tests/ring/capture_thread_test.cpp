// The capture's stream thread against the render thread, on the scripted
// backend (this program also runs under ThreadSanitizer): start/stop loops
// and restarts at other sizes while a feeder queues frames without pause;
// every frame read under the lock is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/capture_scripted.h"
#include "engine/video_capture.h"
#include "support/headless.h"

namespace {

// The shared frame is one frame's bytes: every byte the same value.
bool SharedFrameIsWhole(cVideoCapture& c, uint32_t* frames) {
    std::lock_guard<std::mutex> g(c.videoFrameLock);
    *frames = c.videoFrameCount;
    if (!c.videoFrame) return true;
    const size_t n = size_t(c.videoWidth) * size_t(c.videoHeight) * 4;
    return std::all_of(c.videoFrame, c.videoFrame + n, [&](uint8_t b) { return b == c.videoFrame[0]; });
}

TEST(CaptureThreads, StartStopAndRestartWhileFramesArrive) {
    ScriptedCaptureReset();
    cVideoCapture c(&kScriptedCapture);
    ScriptedCaptureSetDevices({{"a", "A"}, {"b", "B"}});

    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        for (int k = 1; feeding; k++) {
            // Frames of their own size; the stream scales them to the capture's.
            const int w = 8 + (k % 3) * 4, h = 6 + (k % 2) * 6;
            ScriptedCaptureQueue(std::vector<uint8_t>(size_t(w * h * 4), uint8_t(k)), w, h, 0,
                                 kCaptureARGB32);
            ScriptedCaptureWaitDrained(5);
        }
    });

    const int sizes[][2] = {{4, 3}, {64, 48}, {16, 12}, {128, 96}};
    ::testing::internal::CaptureStdout();  // the device lines of every start
    for (int round = 0; round < 24; round++) {
        const int* s = sizes[round % 4];
        ASSERT_EQ(c.StartVideoCapture(0, s[0], s[1], 0), 1);
        // A second start without a stop between: the running capture is stopped first.
        if (round % 5 == 0) {
            ASSERT_EQ(c.StartVideoCapture(0, s[1], s[0], 0), 1);
        }
        // Read until a few frames have come.
        uint32_t frames = 0;
        HangGuard guard("the capture's first frames");
        for (int i = 0; frames < 3 && !guard.Passed(); i++) {
            ASSERT_TRUE(SharedFrameIsWhole(c, &frames));
            c.SetVideoFrameInterval(i % 2 ? 0.0f : 0.0001f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(frames, 3u);
        c.StopVideoCapture();
        frames = 1;
        ASSERT_TRUE(SharedFrameIsWhole(c, &frames));
        EXPECT_EQ(frames, 0u);
        EXPECT_EQ(c.videoGrabber, nullptr);
    }
    ::testing::internal::GetCapturedStdout();
    feeding = false;
    feeder.join();
    EXPECT_EQ(ScriptedCaptureState().openSources, 0);
    EXPECT_GT(ScriptedCaptureState().delivered, 0);
    ScriptedCaptureReset();
}

}  // namespace

// The capture object and the four functions on the scripted backend: the
// device list and choice, the failures of a start, restarts, the interval,
// and the V4L2 backend on a machine without cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "capture_support.h"
#include "engine/image_snap.h"
#include "support/headless.h"

namespace {

using capture::ScriptedScope;

// The start's answer, with everything it printed to standard output and standard error.
struct StartResult {
    int answer;
    std::string out, err;
};

// StartVideoCapture with standard output and error captured.
StartResult Start(cVideoCapture& c, int width = 4, int height = 3, float interval = 0) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Texture name 7 is later checked against c.videoTexture.
    const int answer = c.StartVideoCapture(7, width, height, interval);
    StartResult r{answer, "", ""};
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// Nothing of a capture is left.
void ExpectNothingAllocated(cVideoCapture& c) {
    // After a stop or a failed start there is no grabber, no chosen device and no shared frame,
    // and the backend counts no open source.
    EXPECT_EQ(c.videoGrabber, nullptr);
    EXPECT_FALSE(c.videoDevice.has_value());
    EXPECT_TRUE(capture::SharedFrame(c).empty());
    EXPECT_EQ(ScriptedCaptureState().openSources, 0);
}

// With two devices the start prints both, numbered from 1, and opens the last, "b", at the
// requested 4 x 3.
TEST(CaptureSession, ListsEveryDeviceFromOneAndOpensTheLast) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    ScriptedCaptureSetDevices({{"a", "A"}, {"b", "B"}});
    const StartResult r = Start(c, 4, 3);
    EXPECT_EQ(r.answer, 1);
    EXPECT_EQ(r.out, "[1] input device detected : A\n[2] input device detected : B\n");
    EXPECT_EQ(r.err, "");
    const ScriptedCaptureStats s = ScriptedCaptureState();
    EXPECT_EQ(s.lastId, "b");
    EXPECT_EQ(s.lastWidth, 4);
    EXPECT_EQ(s.lastHeight, 3);
    EXPECT_EQ(s.openSources, 1);
    ASSERT_TRUE(c.videoDevice.has_value());
    EXPECT_EQ(c.videoDevice->description, "B");
    EXPECT_EQ(c.videoTexture, 7u);
    // The frame buffer exists, zeroed, before any frame arrives.
    EXPECT_EQ(capture::SharedFrame(c), std::vector<uint8_t>(4 * 3 * 4, 0));
    // A running capture accepts a new interval (answer 1). After the stop the same call answers 0.
    EXPECT_EQ(c.SetVideoFrameInterval(0.5f), 1);

    c.StopVideoCapture();
    ExpectNothingAllocated(c);
    EXPECT_EQ(c.SetVideoFrameInterval(0.5f), 0);
}

TEST(CaptureSession, MuxedDevicesComeAfterVideoDevices) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    // A third field of 1 marks "m" as muxed. It is printed after both video devices and, being
    // last, is the one opened.
    ScriptedCaptureSetDevices({{"m", "Muxed", 1}, {"v", "Video"}, {"w", "Video 2"}});
    // The device list still holds all three.
    EXPECT_EQ(ImageSnap::VideoDevices(c.backend).size(), 3u);
    const StartResult r = Start(c);
    EXPECT_EQ(r.out,
              "[1] input device detected : Video\n[2] input device detected : Video 2\n"
              "[3] input device detected : Muxed\n");
    EXPECT_EQ(ScriptedCaptureState().lastId, "m");
}

TEST(CaptureSession, DeviceNamedFindsTheLastOfThatName) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    ScriptedCaptureSetDevices({{"1", "Cam"}, {"2", "Other"}, {"3", "Cam"}});
    ASSERT_TRUE(ImageSnap::DeviceNamed(c.backend, "Cam").has_value());
    // Matching is exact and case-sensitive. "Cam" finds "3", the later of two, while "cam" and ""
    // find nothing.
    EXPECT_EQ(ImageSnap::DeviceNamed(c.backend, "Cam")->id, "3");
    EXPECT_FALSE(ImageSnap::DeviceNamed(c.backend, "cam").has_value());
    EXPECT_FALSE(ImageSnap::DeviceNamed(c.backend, "").has_value());
}

TEST(CaptureSession, WithoutADeviceTheStartAnswersZeroQuietly) {
    {
        // The default backend has no device.
        cVideoCapture none;
        // For both the default backend and the scripted one with no device set, nothing is printed
        // and nothing is allocated.
        const StartResult r = Start(none);
        EXPECT_EQ(r.answer, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        ExpectNothingAllocated(none);
    }
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    const StartResult r = Start(c);
    EXPECT_EQ(r.answer, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ExpectNothingAllocated(c);
}

TEST(CaptureSession, AFailedStartSaysWhyOnceAndKeepsNothing) {
    const struct {
        const char* name;
        bool failOpen, failStart;
        int width, height;
    } cases[] = {
        {"open refused", true, false, 4, 3},
        {"stream refused", false, true, 4, 3},
        {"no width", false, false, 0, 3},
        {"height beyond 16 bits", false, false, 4, 40000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedScope scope;
        cVideoCapture& c = scope.capture;
        ScriptedCaptureSetDevices({{"a", "A"}});
        // Each iteration's ScriptedScope resets the backend, so one case's failure flags never
        // reach the next.
        ScriptedCaptureFailOpen(k.failOpen);
        ScriptedCaptureFailStart(k.failStart);
        const StartResult r = Start(c, k.width, k.height);
        EXPECT_EQ(r.answer, 0);
        EXPECT_EQ(r.out, "[1] input device detected : A\n");
        // rfind with position 0 checks that the error text starts with the prefix.
        EXPECT_EQ(r.err.rfind("video capture: ", 0), 0u) << r.err;
        // One newline means the reason is printed exactly once.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        ExpectNothingAllocated(c);
        EXPECT_EQ(c.SetVideoFrameInterval(1), 0);
    }
}

TEST(CaptureSession, AStartWhileCapturingStopsTheRunningCaptureFirst) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    ScriptedCaptureSetDevices({{"a", "A"}});
    ASSERT_EQ(Start(c, 4, 3).answer, 1);
    ASSERT_EQ(Start(c, 8, 6).answer, 1);
    const ScriptedCaptureStats s = ScriptedCaptureState();
    // Two opens but one open source: the 8 x 6 start closed the 4 x 3 stream first.
    EXPECT_EQ(s.opens, 2);
    EXPECT_EQ(s.openSources, 1);  // the first source was closed
    EXPECT_EQ(s.lastWidth, 8);
    EXPECT_NE(c.videoGrabber, nullptr);
    // The new buffer has the new size, and a frame of that size fills it.
    EXPECT_EQ(capture::SharedFrame(c).size(), 8u * 6 * 4);
    const std::vector<uint8_t> frame = capture::CodedFrame(8, 6);
    capture::Deliver(frame, 8, 6);
    EXPECT_EQ(capture::SharedFrame(c), capture::Turned(frame, 8, 6));
}

TEST(CaptureSession, StartingTheRunningDeviceAgainKeepsItsStream) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    ScriptedCaptureSetDevices({{"a", "A"}});
    ASSERT_EQ(Start(c).answer, 1);
    ASSERT_TRUE(c.videoDevice.has_value());
    const CaptureDevice same = *c.videoDevice;
    // Starting the device that is already running answers true without a second open. A null
    // device answers false and leaves the source open.
    EXPECT_TRUE(c.videoGrabber->StartSession(&same));
    EXPECT_EQ(ScriptedCaptureState().opens, 1);
    EXPECT_FALSE(c.videoGrabber->StartSession(nullptr));
    EXPECT_EQ(ScriptedCaptureState().openSources, 1);
}

TEST(CaptureSession, ADeviceThatFailsEndsItsStreamAndCanBeStartedAgain) {
    ScriptedScope scope;
    cVideoCapture& c = scope.capture;
    ScriptedCaptureSetDevices({{"a", "A"}});
    ASSERT_EQ(Start(c).answer, 1);
    ::testing::internal::CaptureStderr();
    // The stream fails on its own. The loop polls Running() every millisecond until it stops or
    // the guard reports Passed.
    ScriptedCaptureFailStream();
    HangGuard guard("the failed stream's end");
    while (c.videoGrabber->mCaptureSession->Running() && !guard.Passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "video capture: the device is gone\n");
    EXPECT_FALSE(c.videoGrabber->mCaptureSession->Running());
    EXPECT_EQ(ScriptedCaptureState().openSources, 1);  // until the stop

    // The same device is started again instead of being taken as running.
    const CaptureDevice same = *c.videoDevice;
    // Since the stream is no longer running, the device is opened again, so opens reaches 2, and
    // the old source is replaced, leaving one open.
    EXPECT_TRUE(c.videoGrabber->StartSession(&same));
    EXPECT_EQ(ScriptedCaptureState().opens, 2);
    EXPECT_EQ(ScriptedCaptureState().openSources, 1);
    const std::vector<uint8_t> frame = capture::CodedFrame(4, 3);
    capture::Deliver(frame, 4, 3);
    EXPECT_EQ(capture::SharedFrame(c), capture::Turned(frame, 4, 3));
}

TEST(CaptureSession, StopWithoutACaptureOnlyClearsTheFlagAndState) {
    cVideoCapture c;
    c.StopVideoCapture();
    ExpectNothingAllocated(c);
    // With nothing running, a new interval answers 0.
    EXPECT_EQ(c.SetVideoFrameInterval(0.1f), 0);
    c.UploadVideoFrame();  // no frame: nothing, not even a GL call
}

// ---- V4L2 on a machine without cameras ------------------------------------------------

struct V4L2Scope {
    // Members initialise in declaration order, so the temporary directory exists before the
    // constructor body points V4L2 device scanning at it. The destructor stops the capture, then
    // resets the directory with nullptr.
    TempDir dir{"morvane-v4l2"};
    cVideoCapture capture{&kV4L2Capture};
    V4L2Scope() { SetV4L2DeviceDirectory(dir.path.c_str()); }
    ~V4L2Scope() {
        capture.StopVideoCapture();
        SetV4L2DeviceDirectory(nullptr);
    }
};

TEST(CaptureV4L2, NoDeviceGivesAnEmptyListAndAStartOfZero) {
    V4L2Scope scope;
    cVideoCapture& c = scope.capture;
    EXPECT_TRUE(ImageSnap::VideoDevices(c.backend).empty());
    // A file named like a device that is none is not listed.
    std::ofstream(scope.dir.path + "/video0") << "not a device";
    EXPECT_TRUE(ImageSnap::VideoDevices(c.backend).empty());
    // As on the other backends, a start without any device answers 0 and prints nothing.
    const StartResult r = Start(c);
    EXPECT_EQ(r.answer, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ExpectNothingAllocated(c);
}

TEST(CaptureV4L2, OpeningWhatIsNoCameraFailsWithAReason) {
    std::string error;
    // A missing path yields no source and an error that names it. /dev/null exists but is refused
    // as a non-capture device.
    EXPECT_EQ(kV4L2Capture.open("/nonexistent/video0", 64, 48, &error), nullptr);
    EXPECT_NE(error.find("cannot open \"/nonexistent/video0\""), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(kV4L2Capture.open("/dev/null", 64, 48, &error), nullptr);
    EXPECT_EQ(error, "\"/dev/null\" is not a streaming video capture device");

    // Through a stream: the size is checked before the device.
    cCaptureStream stream(&kV4L2Capture);
    // Width 0 is refused, and so is 64 x 48 on /dev/null.
    EXPECT_FALSE(stream.Open("/dev/null", 0, 48, &error));
    EXPECT_FALSE(stream.Open("/dev/null", 64, 48, &error));
    // After both opens failed, Start answers false and the stream does not run.
    EXPECT_FALSE(stream.Start(nullptr, nullptr, &error));
    EXPECT_FALSE(stream.Running());
}

}  // namespace

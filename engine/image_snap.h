// ImageSnap: the program's capture object over the capture interface.
//
// It lists the devices (video before muxed) and picks the last, runs one
// capture stream of the shared size (video_capture.h) and, on the stream's
// thread, turns each frame into ARGB in a buffer of its own, turns that by
// 180 degrees (flip, then mirror) and hands the whole frame over into
// videoFrame under videoFrameLock. A delivered frame is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture.h"

// The size frames are delivered at and the buffer they are turned in.
struct VideoOutput {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4, used on the stream's thread only
};

class ImageSnap {
public:
    cCaptureStream* mCaptureSession = nullptr;               // the running stream
    CaptureDevice* mCaptureDeviceInput = nullptr;            // the device the stream reads
    VideoOutput* mCaptureDecompressedVideoOutput = nullptr;  // its frames' size; their handler is this
    uint8_t* imageData = nullptr;                            // the frame being handled

    // Every device of the selected backend, video devices first, then muxed ones.
    static std::vector<CaptureDevice> VideoDevices();
    // Prints "[n] input device detected : <description>" for each device from 1
    // and sets videoDevice to the last one (none when there is none).
    ImageSnap();
    ~ImageSnap();
    ImageSnap(const ImageSnap&) = delete;
    ImageSnap& operator=(const ImageSnap&) = delete;

    // The last device whose description is the name, or none.
    static std::optional<CaptureDevice> DeviceNamed(const std::string& name);
    // Minimum time between two frames, seconds; only while an output exists.
    void GrabSpeed(float seconds);
    // Ends the stream (joining its thread), releases it, frees videoFrame.
    void StopSession();
    // Captures from the device at videoWidth x videoHeight; false, after one
    // line on standard error when the device failed, otherwise.
    bool StartSession(const CaptureDevice* device);
    // The frame handler, on the stream's thread.
    void CaptureOutput(const CaptureFrame& frame);
};

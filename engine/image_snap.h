// ImageSnap: the program's capture object over the capture interface.
//
// It lists its capture's devices (video before muxed) and picks the last,
// runs one capture stream of the capture's size (video_capture.h) and, on the
// stream's thread, turns each frame into ARGB in a buffer of its own, turns
// that by 180 degrees (flip, then mirror) and hands the whole frame over into
// the capture's videoFrame under its videoFrameLock. A delivered frame is
// only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture.h"

class cVideoCapture;

// The size frames are delivered at and the buffer they are turned in.
struct VideoOutput {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4, used on the stream's thread only
};

class ImageSnap {
public:
    cVideoCapture& owner;                                    // the capture it delivers into
    cCaptureStream* mCaptureSession = nullptr;               // the running stream
    CaptureDevice* mCaptureDeviceInput = nullptr;            // the device the stream reads
    VideoOutput* mCaptureDecompressedVideoOutput = nullptr;  // its frames' size; their handler is this
    uint8_t* imageData = nullptr;                            // the frame being handled

    // Every device of the backend, video devices first, then muxed ones.
    static std::vector<CaptureDevice> VideoDevices(const cCaptureBackend* backend);
    // Prints "[n] input device detected : <description>" for each device of the
    // owner's backend from 1 and sets the owner's videoDevice to the last one
    // (none when there is none).
    explicit ImageSnap(cVideoCapture& owner);
    ~ImageSnap();
    ImageSnap(const ImageSnap&) = delete;
    ImageSnap& operator=(const ImageSnap&) = delete;

    // The last device whose description is the name, or none.
    static std::optional<CaptureDevice> DeviceNamed(const cCaptureBackend* backend, const std::string& name);
    // Minimum time between two frames, seconds; only while an output exists.
    void GrabSpeed(float seconds);
    // Ends the stream (joining its thread), releases it, frees the owner's videoFrame.
    void StopSession();
    // Captures from the device at the owner's videoWidth x videoHeight; false, after one
    // line on standard error when the device failed, otherwise.
    bool StartSession(const CaptureDevice* device);
    // The frame handler, on the stream's thread.
    void CaptureOutput(const CaptureFrame& frame);
};

// cVideoCapture: the program's one live video capture into an OpenGL texture.
//
// The engine owns one; the texture effects hold it and call its four
// operations on the render thread. Devices are listed and opened through
// `backend` (capture.h: none, the tests' scripted one, V4L2). The capture
// object's stream thread writes whole frames into videoFrame under
// videoFrameLock; UploadVideoFrame reads it under the same lock. A start
// while a capture runs stops that capture first, and any stop ends the
// capture for every effect.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/capture.h"

class ImageSnap;

class cVideoCapture {
public:
    const cCaptureBackend* backend;         // where devices are listed and opened
    std::optional<CaptureDevice> videoDevice;  // chosen by the last capture object
    ImageSnap* videoGrabber = nullptr;         // the one capture object
    uint32_t videoTexture = 0;                 // GL texture name UploadVideoFrame fills
    int16_t videoWidth = 256;                  // frame size, pixels (256 x 256 until a start)
    int16_t videoHeight = 256;
    uint8_t* videoFrame = nullptr;   // videoWidth x videoHeight x 4 ARGB bytes, rows bottom-up
    uint32_t videoFrameCount = 0;    // frames handed over since videoFrame was made
    std::mutex videoFrameLock;       // guards videoFrame and videoFrameCount

    // nullptr: the backend without devices.
    explicit cVideoCapture(const cCaptureBackend* backend = nullptr);
    ~cVideoCapture();  // stops the capture
    cVideoCapture(const cVideoCapture&) = delete;
    cVideoCapture& operator=(const cVideoCapture&) = delete;

    // Starts capturing into the texture `glName` of width x height, a frame at
    // most every `interval` seconds; 1 when capturing, else 0.
    int StartVideoCapture(uint32_t glName, int width, int height, float interval);
    // Ends the capture, whoever started it.
    void StopVideoCapture();
    // Uploads the last captured frame into the capture's texture; nothing while there is none.
    void UploadVideoFrame();
    // 1 when a capture exists and took the new frame interval, else 0.
    int SetVideoFrameInterval(float seconds);
};

// The capture's state and its operations over the capture object.
#include "engine/video_capture.h"

#include <epoxy/gl.h>

#include "engine/image_snap.h"

cVideoCapture::cVideoCapture(const cCaptureBackend* b) : backend(b ? b : &kNoCapture) {}

cVideoCapture::~cVideoCapture() { StopVideoCapture(); }

int cVideoCapture::StartVideoCapture(uint32_t glName, int width, int height, float interval) {
    // The running capture's stream would write the new size into its old buffer.
    StopVideoCapture();
    videoTexture = glName;
    videoWidth = int16_t(width);
    videoHeight = int16_t(height);
    videoGrabber = new ImageSnap(*this);
    if (videoGrabber->StartSession(videoDevice ? &*videoDevice : nullptr)) {
        videoGrabber->GrabSpeed(interval);
        return 1;
    }
    StopVideoCapture();
    return 0;
}

// Stops and releases the capture object, if any, and forgets the device.
void cVideoCapture::StopVideoCapture() {
    if (videoGrabber) {
        videoGrabber->StopSession();
        delete videoGrabber;
    }
    videoGrabber = nullptr;
    videoDevice.reset();
}

void cVideoCapture::UploadVideoFrame() {
    std::lock_guard<std::mutex> g(videoFrameLock);
    if (!videoFrame || videoFrameCount == 0) return;
    glBindTexture(GL_TEXTURE_2D, videoTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, videoWidth, videoHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                    videoFrame);
}

int cVideoCapture::SetVideoFrameInterval(float seconds) {
    if (!videoGrabber) return 0;
    videoGrabber->GrabSpeed(seconds);
    return 1;
}

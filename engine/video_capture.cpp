// The shared capture state and the functions over the capture object.
#include "engine/video_capture.h"

#include <epoxy/gl.h>

#include "effects/texgfx.h"
#include "engine/image_snap.h"

std::optional<CaptureDevice> videoDevice;
ImageSnap* videoGrabber = nullptr;
uint32_t videoTexture = 0;
int16_t videoWidth = 256;
int16_t videoHeight = 256;
uint8_t* videoFrame = nullptr;
uint32_t videoFrameCount = 0;
std::mutex videoFrameLock;

namespace {

// Stops and releases the capture object, if any, and forgets the device.
void ReleaseGrabber() {
    if (videoGrabber) {
        videoGrabber->StopSession();
        delete videoGrabber;
    }
    videoGrabber = nullptr;
    videoDevice.reset();
}

}  // namespace

int StartVideoCapture(cTexgfx*, uint32_t glName, int width, int height, float interval) {
    // The running capture's stream would write the new size into its old buffer.
    ReleaseGrabber();
    videoTexture = glName;
    videoWidth = int16_t(width);
    videoHeight = int16_t(height);
    videoGrabber = new ImageSnap;
    if (videoGrabber->StartSession(videoDevice ? &*videoDevice : nullptr)) {
        videoGrabber->GrabSpeed(interval);
        return 1;
    }
    ReleaseGrabber();
    return 0;
}

void StopVideoCapture(cTexgfx* effect) {
    if (effect) effect->video = 0;
    ReleaseGrabber();
}

void UploadVideoFrame() {
    std::lock_guard<std::mutex> g(videoFrameLock);
    if (!videoFrame || videoFrameCount == 0) return;
    glBindTexture(GL_TEXTURE_2D, videoTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, videoWidth, videoHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                    videoFrame);
}

int SetVideoFrameInterval(float seconds) {
    if (!videoGrabber) return 0;
    videoGrabber->GrabSpeed(seconds);
    return 1;
}

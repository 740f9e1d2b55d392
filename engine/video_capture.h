// Live video capture into one OpenGL texture: the shared capture state and the
// four functions the texture effects call (on the render thread).
//
// There is one capture for the whole program. The stream's thread writes whole
// frames into videoFrame under videoFrameLock; UploadVideoFrame reads it under
// the same lock. A start while a capture runs stops that capture first, and any
// stop ends the capture for every effect.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/capture.h"

class cTexgfx;
class ImageSnap;

extern std::optional<CaptureDevice> videoDevice;  // chosen by the last capture object
extern ImageSnap* videoGrabber;                   // the one capture object
extern uint32_t videoTexture;                     // GL texture name UploadVideoFrame fills
extern int16_t videoWidth;                        // frame size, pixels (256 x 256 until a start)
extern int16_t videoHeight;
extern uint8_t* videoFrame;        // videoWidth x videoHeight x 4 ARGB bytes, rows bottom-up
extern uint32_t videoFrameCount;   // frames handed over since videoFrame was made
extern std::mutex videoFrameLock;  // guards videoFrame and videoFrameCount

// Starts capturing into the texture `glName` of width x height, a frame at
// most every `interval` seconds; 1 when capturing, else 0.
int StartVideoCapture(cTexgfx* effect, uint32_t glName, int width, int height, float interval);
// Clears the effect's video flag and ends the program's capture, whoever started it.
void StopVideoCapture(cTexgfx* effect);
// Uploads the last captured frame into the capture's texture; nothing while there is none.
void UploadVideoFrame();
// 1 when a capture exists and took the new frame interval, else 0.
int SetVideoFrameInterval(float seconds);

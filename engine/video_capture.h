// Live video capture into one OpenGL texture: the functions the texture
// effects call. There is one capture for the whole program. No capture device
// is wired up on this platform yet: StartVideoCapture answers 0, so no capture
// runs, and UploadVideoFrame has no frame to upload.
#pragma once

#include <cstdint>

class cTexgfx;

// Starts capturing into the texture `glName` of width x height, a frame at
// most every `interval` seconds; 1 when capturing, else 0.
int StartVideoCapture(cTexgfx* effect, uint32_t glName, int width, int height, float interval);
// Clears the effect's video flag and ends the program's capture, whoever started it.
void StopVideoCapture(cTexgfx* effect);
// Uploads the last captured frame into the capture's texture.
void UploadVideoFrame();
// 1 when a capture exists and took the new frame interval, else 0.
int SetVideoFrameInterval(float seconds);

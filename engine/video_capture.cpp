#include "engine/video_capture.h"

#include "effects/texgfx.h"

int StartVideoCapture(cTexgfx*, uint32_t, int, int, float) { return 0; }

void StopVideoCapture(cTexgfx* effect) {
    if (effect) effect->video = 0;
}

void UploadVideoFrame() {}

int SetVideoFrameInterval(float) { return 0; }

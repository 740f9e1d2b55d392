// Fuzz target: the capture frame conversion over frames of any format, size
// and stride. The first 9 bytes are the frame's description (format, width,
// height, stride as 16-bit little-endian values, destination width and
// height), the rest its bytes (for MJPEG the compressed image).
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/capture.h"

namespace {

int U16(const uint8_t* p) { return p[0] | p[1] << 8; }

struct FreeImageOnce {
    FreeImageOnce() { FreeImage_Initialise(FALSE); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FreeImageOnce freeImage;
    if (size < 9) return 0;
    CaptureFrame frame;
    frame.format = eCaptureFormat(data[0] % (kCaptureFormatCount + 1));  // one value past the last
    frame.width = U16(data + 1) - 16;                                    // a few sides below 1
    frame.height = U16(data + 3) - 16;
    frame.stride = int16_t(U16(data + 5));
    const int width = 1 + data[7] % 64, height = 1 + data[8] % 64;
    // The frame's bytes in a block of their own size, so a read past them is caught.
    std::vector<uint8_t> pixels(data + 9, data + size);
    frame.pixels = pixels.empty() ? nullptr : pixels.data();
    frame.size = pixels.size();
    std::vector<uint8_t> argb(size_t(width) * size_t(height) * 4);
    ConvertFrameToARGB(frame, argb.data(), width, height);
    return 0;
}

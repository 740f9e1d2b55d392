// Frame conversion of the video capture, 640 x 480 into a 640 x 480 ARGB
// frame: YUYV and XBGR32 as a camera delivers them raw, and MJPEG (one JPEG
// a frame, 4:2:2 as cameras encode it) decoded through FreeImage; items per
// second are frames per second. "Handled" adds the 180-degree turn of the
// frame handler.
#include <benchmark/benchmark.h>

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include "engine/capture.h"
#include "engine/pixels.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A picture with edges and gradients, so the JPEG is not trivially small.
uint8_t Pattern(int x, int y, int c) {
    return uint8_t((x * (3 + c) + y * (5 - c) + ((x ^ y) & 0x20) * 3) & 0xFF);
}

std::vector<uint8_t> Yuyv() {
    std::vector<uint8_t> b(size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            b[size_t(y * kWidth + x) * 2] = Pattern(x, y, 0),
                                       b[size_t(y * kWidth + x) * 2 + 1] = Pattern(x, y, 1);
    return b;
}

std::vector<uint8_t> Xbgr() {
    std::vector<uint8_t> b(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            for (int c = 0; c < 4; c++) b[size_t(y * kWidth + x) * 4 + c] = Pattern(x, y, c);
    return b;
}

std::vector<uint8_t> Jpeg() {
    FreeImage_Initialise(FALSE);
    FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; y++) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < kWidth * 3; x++) row[x] = Pattern(x / 3, y, x % 3);
    }
    FIMEMORY* mem = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYGOOD | JPEG_SUBSAMPLING_422);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(mem, &data, &size);
    std::vector<uint8_t> jpeg(data, data + size);
    FreeImage_CloseMemory(mem);
    FreeImage_Unload(dib);
    return jpeg;
}

void Run(benchmark::State& state, eCaptureFormat format, const std::vector<uint8_t>& bytes, int stride,
         bool turn) {
    CaptureFrame f;
    f.pixels = bytes.data();
    f.size = bytes.size();
    f.width = kWidth;
    f.height = kHeight;
    f.stride = stride;
    f.format = format;
    std::vector<uint8_t> argb(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        if (!ConvertFrameToARGB(f, argb.data(), kWidth, kHeight)) {
            state.SkipWithError("frame dropped");
            break;
        }
        if (turn) {
            FlipImageVertically(argb.data(), kWidth, kHeight, 4);
            MirrorImageHorizontally(argb.data(), kWidth, kHeight, 4);
        }
        benchmark::DoNotOptimize(argb.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConvertYUYV(benchmark::State& state) {
    static const std::vector<uint8_t> frame = Yuyv();
    Run(state, kCaptureYUYV, frame, kWidth * 2, state.range(0) != 0);
}
BENCHMARK(BM_ConvertYUYV)->ArgName("handled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConvertXBGR32(benchmark::State& state) {
    static const std::vector<uint8_t> frame = Xbgr();
    Run(state, kCaptureXBGR32, frame, kWidth * 4, false);
}
BENCHMARK(BM_ConvertXBGR32)->Unit(benchmark::kMillisecond);

void BM_ConvertMJPEG(benchmark::State& state) {
    static const std::vector<uint8_t> frame = Jpeg();
    state.counters["jpeg_bytes"] = double(frame.size());
    Run(state, kCaptureMJPEG, frame, 0, state.range(0) != 0);
}
BENCHMARK(BM_ConvertMJPEG)->ArgName("handled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

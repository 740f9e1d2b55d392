// The capture object: device list and choice, the session's start in its
// steps, the stop that joins the stream, and the frame handler.
#include "engine/image_snap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/pixels.h"
#include "engine/video_capture.h"

namespace {

// Runs on the stream's thread as the callback given to Start; snap is the ImageSnap that
// StartSession passed as user data.
void HandleFrame(void* snap, const CaptureFrame& frame) {
    static_cast<ImageSnap*>(snap)->CaptureOutput(frame);
}

}  // namespace

// Lists the backend's devices once, then sorts them in two passes: non-muxed first, muxed second,
// each in backend order. For example, [muxed A, video B, video C] becomes [B, C, A].
std::vector<CaptureDevice> ImageSnap::VideoDevices(const cCaptureBackend* backend) {
    std::vector<CaptureDevice> all;
    backend->listDevices(&all);
    std::vector<CaptureDevice> devices;
    devices.reserve(20);
    for (int muxed = 0; muxed < 2; muxed++)
        for (const CaptureDevice& d : all)
            if ((d.muxed != 0) == (muxed != 0)) devices.push_back(d);
    return devices;
}

ImageSnap::ImageSnap(cVideoCapture& capture) : owner(capture) {
    const std::vector<CaptureDevice> devices = VideoDevices(owner.backend);
    for (size_t i = 0; i < devices.size(); i++)
        std::printf("[%d] input device detected : %s\n", int(i + 1), devices[i].description.c_str());
    std::fflush(stdout);
    owner.videoDevice.reset();
    // Because of that order, the chosen device is the last muxed one if any exists, otherwise the
    // last video device.
    if (!devices.empty()) owner.videoDevice = devices.back();
}

ImageSnap::~ImageSnap() {
    delete mCaptureSession;
    delete mCaptureDeviceInput;
    delete mCaptureDecompressedVideoOutput;
}

std::optional<CaptureDevice> ImageSnap::DeviceNamed(const cCaptureBackend* backend, const std::string& name) {
    std::optional<CaptureDevice> found;
    // Later matches overwrite earlier ones, so a repeated description yields its last occurrence.
    for (const CaptureDevice& d : VideoDevices(backend))
        if (d.description == name) found = d;
    return found;
}

void ImageSnap::GrabSpeed(float seconds) {
    if (mCaptureDecompressedVideoOutput && mCaptureSession) mCaptureSession->SetInterval(seconds);
}

// The stream is stopped before it is deleted, so no handler is still running when the output
// buffer it writes into is freed.
void ImageSnap::StopSession() {
    if (mCaptureSession) {
        mCaptureSession->Stop();
        delete mCaptureSession;
        delete mCaptureDeviceInput;
        delete mCaptureDecompressedVideoOutput;
        mCaptureSession = nullptr;
        mCaptureDeviceInput = nullptr;
        mCaptureDecompressedVideoOutput = nullptr;
    }
    // The owner's frame is freed under the lock the handler copies under, and its count is reset,
    // so readers never see a stale pointer.
    std::lock_guard<std::mutex> g(owner.videoFrameLock);
    delete[] owner.videoFrame;
    owner.videoFrame = nullptr;
    owner.videoFrameCount = 0;
}

bool ImageSnap::StartSession(const CaptureDevice* device) {
    if (!device) return false;
    // The same device with a running stream is kept as it is; any other request restarts from
    // nothing.
    if (mCaptureDeviceInput && mCaptureDeviceInput->id == device->id && mCaptureSession &&
        mCaptureSession->Running())
        return true;
    if (mCaptureSession) StopSession();

    std::string error;
    mCaptureSession = new cCaptureStream(owner.backend);
    // The output buffer and the owner's zeroed frame must exist before Start, because the handler
    // writes into both. If Open or Start fails, StopSession releases whatever was made.
    if (mCaptureSession->Open(device->id, owner.videoWidth, owner.videoHeight, &error)) {
        mCaptureDeviceInput = new CaptureDevice(*device);
        mCaptureDecompressedVideoOutput = new VideoOutput;
        VideoOutput& out = *mCaptureDecompressedVideoOutput;
        out.width = owner.videoWidth;
        out.height = owner.videoHeight;
        // Four bytes per pixel: 640 x 480 gives 1,228,800 bytes, the same size as the owner's
        // frame.
        out.pixels.assign(size_t(out.width) * size_t(out.height) * 4, 0);
        {
            std::lock_guard<std::mutex> g(owner.videoFrameLock);
            owner.videoFrame = new uint8_t[out.pixels.size()]();
            owner.videoFrameCount = 0;
        }
        if (mCaptureSession->Start(HandleFrame, this, &error)) return true;
    }
    StopSession();
    std::fprintf(stderr, "video capture: %s\n", error.c_str());
    return false;
}

void ImageSnap::CaptureOutput(const CaptureFrame& frame) {
    VideoOutput& out = *mCaptureDecompressedVideoOutput;
    imageData = out.pixels.data();
    // A frame that fails to convert changes neither the owner's frame nor its count.
    if (!ConvertFrameToARGB(frame, imageData, out.width, out.height)) return;  // dropped
    FlipImageVertically(imageData, out.width, out.height, 4);
    MirrorImageHorizontally(imageData, out.width, out.height, 4);
    std::lock_guard<std::mutex> g(owner.videoFrameLock);
    // A null frame means StopSession has already run, and the copy is skipped.
    if (!owner.videoFrame) return;
    std::memcpy(owner.videoFrame, imageData, out.pixels.size());
    owner.videoFrameCount++;
}

// The capture interface: camera devices, the sources that deliver their
// frames, the stream thread, and the conversion of a frame to ARGB.
//
// A backend is a short table of functions (list, open, start, interval, next, close)
// over one kind of device; three exist: none (no device, the default), the
// scripted backend of the tests (capture_scripted.h) and V4L2. A
// cCaptureStream opens one device through its backend and runs a
// thread of its own that pulls frames and hands them to a handler, at most
// one per interval; Stop joins that thread, and no handler call happens after
// it returns. A delivered frame's bytes belong to the backend and are only
// read, and only until the handler returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Pixel layouts a source delivers.
enum eCaptureFormat : uint8_t {
    kCaptureARGB32,  // bytes A, R, G, B
    kCaptureYUYV,    // Y0, U, Y1, V per two pixels (BT.601, video range)
    kCaptureBGR32,   // B, G, R and a byte that is not read
    kCaptureXBGR32,  // B, G, R, X
    kCaptureMJPEG,   // one JPEG image per frame
    kCaptureFormatCount
};

// Largest frame side a source or a destination may have, pixels.
constexpr int kMaxCaptureSide = 4096;

struct CaptureDevice {
    std::string id;           // what the backend opens (the V4L2 device path)
    std::string description;  // shown to the user (the V4L2 card name)
    uint8_t muxed = 0;        // delivers muxed audio and video
};

// One delivered frame: rows top row first, `stride` bytes apart; `size` bytes
// readable at `pixels` (for MJPEG the compressed image).
struct CaptureFrame {
    const uint8_t* pixels = nullptr;
    size_t size = 0;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row; 0 = rows without padding
    eCaptureFormat format = kCaptureARGB32;
};

struct cCaptureBackend {
    const char* name;
    // Every device of the backend, in its own order.
    void (*listDevices)(std::vector<CaptureDevice>* devices);
    // Opens the device for frames of width x height or the nearest it gives;
    // the source, or nullptr with a one-line reason in *error.
    void* (*open)(const char* id, int width, int height, std::string* error);
    // Starts delivering.
    bool (*start)(void* source, std::string* error);
    // Asks the device for a frame at most every `seconds` (0: as fast as it
    // can); a device that cannot be asked leaves it to the stream's throttle.
    // Called on the render thread, also while frames are pulled.
    void (*setInterval)(void* source, double seconds);
    // Waits up to timeoutMs for the next frame: 1 with *frame (valid until the
    // next call on the source), 0 none yet, -1 the device failed (*error).
    int (*next)(void* source, int timeoutMs, CaptureFrame* frame, std::string* error);
    void (*close)(void* source);
};

extern const cCaptureBackend kNoCapture;
extern const cCaptureBackend kScriptedCapture;
extern const cCaptureBackend kV4L2Capture;

// Where the V4L2 backend looks for "video*" device files ("/dev/" unless set).
void SetV4L2DeviceDirectory(const char* directory);

// One open device and the thread that delivers its frames.
class cCaptureStream {
public:
    typedef void (*Handler)(void* user, const CaptureFrame& frame);

    const cCaptureBackend* backend;
    void* source = nullptr;
    Handler handler = nullptr;
    void* user = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};  // the thread's loop runs (false once the device failed)
    std::atomic<double> interval{0};   // seconds between two delivered frames, at least

    explicit cCaptureStream(const cCaptureBackend* backend);
    ~cCaptureStream();  // stops, then closes the source
    cCaptureStream(const cCaptureStream&) = delete;
    cCaptureStream& operator=(const cCaptureStream&) = delete;

    // Opens the device at a size of 1..kMaxCaptureSide a side; false with *error.
    bool Open(const std::string& id, int width, int height, std::string* error);
    // Starts the source and the thread; false with *error (the source stays open).
    bool Start(Handler handler, void* user, std::string* error);
    // Seconds, for the throttle and the device; NaN and negative values mean no minimum.
    void SetInterval(double seconds);
    // Ends the thread and waits for it. Never from the handler.
    void Stop();
    bool Running() const { return running.load(); }

    void Run();  // the thread's loop
};

// Converts a frame into width x height ARGB pixels at argb (rows top row
// first, no padding), scaling to the nearest source pixel when the sizes
// differ; the frame is only read. 1 when converted; 0, with argb untouched,
// for a frame that cannot be used (no bytes, a side out of range, a stride
// below its row, fewer bytes than its rows need, an undecodable JPEG).
int ConvertFrameToARGB(const CaptureFrame& frame, uint8_t* argb, int width, int height);

// The capture stream; the backend without devices.
//
// The stream's thread pulls frames with a short timeout, so a stop request is
// seen within one wait, and throttles them to the interval with a clock of its
// own; the handler runs on that thread, never after Stop has returned.
#include "engine/capture.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWaitMs = 20;  // one wait for a frame; bounds how long Stop takes

void NoDevices(std::vector<CaptureDevice>* devices) { devices->clear(); }
void* OpenNothing(const char* id, int, int, std::string* error) {
    *error = std::string("no capture device \"") + id + "\"";
    return nullptr;
}
bool StartNothing(void*, std::string* error) {
    *error = "no capture device";
    return false;
}
void IntervalNothing(void*, double) {}
int NextNothing(void*, int, CaptureFrame*, std::string* error) {
    *error = "no capture device";
    return -1;
}
void CloseNothing(void*) {}

}  // namespace

const cCaptureBackend kNoCapture = {"none",          NoDevices,   OpenNothing, StartNothing,
                                    IntervalNothing, NextNothing, CloseNothing};

cCaptureStream::cCaptureStream(const cCaptureBackend* backend) : backend(backend ? backend : &kNoCapture) {}

cCaptureStream::~cCaptureStream() {
    Stop();
    if (source) backend->close(source);
    source = nullptr;
}

bool cCaptureStream::Open(const std::string& id, int width, int height, std::string* error) {
    if (source) {
        *error = "the stream is already open";
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxCaptureSide || height > kMaxCaptureSide) {
        *error = "cannot capture frames of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    source = backend->open(id.c_str(), width, height, error);
    return source != nullptr;
}

bool cCaptureStream::Start(Handler h, void* u, std::string* error) {
    if (!source || thread.joinable()) {
        *error = source ? "the stream is already running" : "the stream is not open";
        return false;
    }
    if (!backend->start(source, error)) return false;
    handler = h;
    user = u;
    stopping = false;
    running = true;
    thread = std::thread(&cCaptureStream::Run, this);
    return true;
}

void cCaptureStream::SetInterval(double seconds) {
    interval = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    if (source) backend->setInterval(source, interval.load());
}

void cCaptureStream::Stop() {
    if (!thread.joinable()) return;
    stopping = true;
    thread.join();
    running = false;
}

void cCaptureStream::Run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    bool delivered = false;
    std::string error;
    while (!stopping) {
        CaptureFrame frame;
        const int got = backend->next(source, kWaitMs, &frame, &error);
        if (got < 0) {
            std::fprintf(stderr, "video capture: %s\n", error.c_str());
            break;
        }
        if (got == 0 || stopping) continue;
        const Clock::time_point now = Clock::now();
        if (delivered && std::chrono::duration<double>(now - last).count() < interval.load()) continue;
        last = now;
        delivered = true;
        handler(user, frame);
    }
    running = false;
}

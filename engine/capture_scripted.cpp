// The scripted capture backend: one shared state under a lock, a condition
// that wakes the source's thread when a frame is queued and the test when the
// queue has drained.
#include "engine/capture_scripted.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace {

// A queued frame owns its bytes; its pixels pointer stays null while queued and is pointed at the
// bytes only once the frame has moved into taken, where they stay until the next Next or Close.
struct QueuedFrame {
    std::vector<uint8_t> bytes;
    CaptureFrame frame;
};

// One state for the process, shared by every source and the test functions. changed is notified on
// a queued frame, a stream failure, a reset and a handed-back frame, and each waiter rechecks its
// own condition.
struct ScriptedState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<CaptureDevice> devices;
    std::deque<QueuedFrame> queue;
    QueuedFrame taken;     // the frame a source delivered last
    bool holding = false;  // taken is with the handler
    bool failOpen = false, failStart = false, failStream = false;
    ScriptedCaptureStats stats;
};

// A function-local static, built on first use, so no other static's initialisation order matters.
ScriptedState& State() {
    static ScriptedState state;
    return state;
}

// Start, SetInterval and Next ignore which source they are given, so every open source draws from
// the one shared queue.
struct ScriptedSource {
    std::string id;
};

void List(std::vector<CaptureDevice>* devices) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    *devices = s.devices;
}

// The requested id and size are recorded before any check, so a refused open still shows in the
// stats. An unknown id reports "no such device" even while failOpen is set.
void* Open(const char* id, int width, int height, std::string* error) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.stats.lastId = id;
    s.stats.lastWidth = width;
    s.stats.lastHeight = height;
    bool known = false;
    for (const CaptureDevice& d : s.devices) known |= d.id == id;
    if (!known || s.failOpen) {
        *error =
            std::string("cannot open \"") + id + "\": " + (known ? "the device refused" : "no such device");
        return nullptr;
    }
    // openSources rises here and falls in Close, and a reset keeps it.
    s.stats.openSources++;
    s.stats.opens++;
    return new ScriptedSource{id};
}

void SetInterval(void*, double seconds) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.stats.lastInterval = seconds;
}

// A failed start leaves the source open; the stream still closes it later.
bool Start(void*, std::string* error) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.failStart) *error = "the device does not stream";
    return !s.failStart;
}

// Hands back the frame the handler had; call with the lock held.
void HandBack(ScriptedState& s) {
    // Does nothing when no frame is held, so nobody is woken without cause.
    if (!s.holding) return;
    s.holding = false;
    s.changed.notify_all();
}

int Next(void*, int timeoutMs, CaptureFrame* frame, std::string* error) {
    ScriptedState& s = State();
    std::unique_lock<std::mutex> g(s.lock);
    // The previous frame goes back first: its bytes stay valid for the handler exactly until the
    // following call.
    HandBack(s);
    s.changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                       [&] { return !s.queue.empty() || s.failStream; });
    // A failure wins over queued frames and is cleared here, so one ScriptedCaptureFailStream
    // makes one call return -1.
    if (s.failStream) {
        s.failStream = false;
        *error = "the device is gone";
        return -1;
    }
    if (s.queue.empty()) return 0;
    s.taken = std::move(s.queue.front());
    s.queue.pop_front();
    s.taken.frame.pixels = s.taken.bytes.data();
    s.holding = true;
    s.stats.delivered++;
    *frame = s.taken.frame;
    return 1;
}

// Handing back here lets ScriptedCaptureWaitDrained finish when a stream closes while the handler
// held a frame. The source is deleted outside the lock.
void Close(void* source) {
    ScriptedState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        HandBack(s);
        s.stats.openSources--;
    }
    delete static_cast<ScriptedSource*>(source);
}

}  // namespace

const cCaptureBackend kScriptedCapture = {"scripted", List, Open, Start, SetInterval, Next, Close};

void ScriptedCaptureReset() {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.devices.clear();
    s.queue.clear();
    s.failOpen = s.failStart = s.failStream = false;
    // openSources survives the reset because sources open now still close later and decrement it;
    // starting from 0 would make it negative.
    const int open = s.stats.openSources;
    s.stats = ScriptedCaptureStats();
    s.stats.openSources = open;
    // Wakes ScriptedCaptureWaitDrained, whose queue has just been emptied.
    s.changed.notify_all();
}

void ScriptedCaptureSetDevices(const std::vector<CaptureDevice>& devices) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.devices = devices;
}

void ScriptedCaptureFailOpen(bool fail) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.failOpen = fail;
}

void ScriptedCaptureFailStart(bool fail) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.failStart = fail;
}

void ScriptedCaptureFailStream() {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.failStream = true;
    s.changed.notify_all();
}

void ScriptedCaptureQueue(const std::vector<uint8_t>& bytes, int width, int height, int stride,
                          eCaptureFormat format) {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    QueuedFrame q;
    q.bytes = bytes;
    q.frame.size = bytes.size();
    q.frame.width = width;
    q.frame.height = height;
    q.frame.stride = stride;
    q.frame.format = format;
    s.queue.push_back(std::move(q));
    s.changed.notify_all();
}

bool ScriptedCaptureWaitDrained(int timeoutMs) {
    ScriptedState& s = State();
    std::unique_lock<std::mutex> g(s.lock);
    // Returns the condition's value, so false means frames were still queued or one was still held
    // when the time ran out.
    return s.changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                              [&] { return s.queue.empty() && !s.holding; });
}

ScriptedCaptureStats ScriptedCaptureState() {
    ScriptedState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.stats;
}

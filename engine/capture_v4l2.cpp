// The V4L2 capture backend: "video*" files of the device directory that
// capture and stream, described by their card names.
//
// A source asks the driver for the requested size in the first format it
// offers of YUYV, XBGR32, BGR32 and MJPEG, takes what the driver answers
// (the nearest size it has, its bytes per line) and streams through four
// memory-mapped buffers. A buffer returned by next goes back to the driver at
// the following call. The frame interval is asked of the driver where it
// takes one; the stream's throttle holds it in any case.
#include "engine/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Buffers asked of the driver; it may grant fewer, and no more than this many are ever used.
constexpr int kBufferCount = 4;

// Guards deviceDirectory, which List reads and SetV4L2DeviceDirectory writes, possibly on
// different threads.
std::mutex directoryLock;
std::string deviceDirectory = "/dev/";

// MAP_FAILED marks a buffer not mapped yet, so Release unmaps only what Open managed to map.
struct Mapped {
    void* start = MAP_FAILED;
    size_t length = 0;
};

// held is -1 when no buffer is with the handler. streaming makes Release stop the stream before
// unmapping.
struct V4L2Source {
    int fd = -1;
    int width = 0, height = 0, stride = 0;
    eCaptureFormat format = kCaptureYUYV;
    Mapped buffers[kBufferCount];
    int bufferCount = 0;
    int held = -1;  // index of the buffer with the handler
    bool streaming = false;
};

int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// Reads errno, so call it right after the failed call and before anything else can change errno.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// The device's own capabilities when it reports them, else the driver's.
uint32_t Capabilities(const v4l2_capability& cap) {
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

bool CanStream(const v4l2_capability& cap) {
    const uint32_t c = Capabilities(cap);
    return (c & V4L2_CAP_VIDEO_CAPTURE) && (c & V4L2_CAP_STREAMING);
}

std::string CardName(const v4l2_capability& cap) {
    const char* card = reinterpret_cast<const char*>(cap.card);
    return std::string(card, strnlen(card, sizeof cap.card));
}

// Each "video*" file is opened only long enough for VIDIOC_QUERYCAP; a file that cannot be opened,
// or that does not capture and stream, is skipped without a message.
void List(std::vector<CaptureDevice>* devices) {
    devices->clear();
    std::string dir;
    {
        std::lock_guard<std::mutex> g(directoryLock);
        dir = deviceDirectory;
    }
    std::vector<std::string> paths;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "video", 5) == 0) paths.push_back(dir + e->d_name);
        closedir(d);
    }
    // video2 before video10.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        // Shorter paths first, then by characters: in one directory "video2" (6 characters) comes
        // before "video10" (7), and "video1" before "video2".
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap = {};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && CanStream(cap))
            devices->push_back({path, CardName(cap), 0});
        close(fd);
    }
}

// Takes a source in any partly built state, as every failure in Open leaves one, and frees it.
void Release(V4L2Source* s) {
    if (s->streaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(s->fd, VIDIOC_STREAMOFF, &type);
    }
    for (Mapped& m : s->buffers)
        if (m.start != MAP_FAILED) munmap(m.start, m.length);
    if (s->fd >= 0) close(s->fd);
    delete s;
}

// The driver's formats that this backend converts, in the order of preference.
bool ChooseFormat(int fd, uint32_t* fourcc, eCaptureFormat* format) {
    static const std::pair<uint32_t, eCaptureFormat> kPreferred[] = {
        {V4L2_PIX_FMT_YUYV, kCaptureYUYV},
        {V4L2_PIX_FMT_XBGR32, kCaptureXBGR32},
        {V4L2_PIX_FMT_BGR32, kCaptureBGR32},
        {V4L2_PIX_FMT_MJPEG, kCaptureMJPEG},
    };
    std::vector<uint32_t> offered;
    // Enumerates the driver's formats by index until the ioctl fails, which ends the list.
    for (v4l2_fmtdesc d = {};; d.index++) {
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_ENUM_FMT, &d) < 0) break;
        offered.push_back(d.pixelformat);
    }
    // The first entry of kPreferred that the driver offers wins, whatever order the driver lists
    // its formats in.
    for (const auto& p : kPreferred)
        if (std::find(offered.begin(), offered.end(), p.first) != offered.end()) {
            *fourcc = p.first;
            *format = p.second;
            return true;
        }
    return false;
}

// Every failure path goes through Release, so the file and any mapped buffers are freed before
// nullptr is returned.
void* Open(const char* id, int width, int height, std::string* error) {
    V4L2Source* s = new V4L2Source;
    const std::string name = std::string("\"") + id + "\"";
    s->fd = open(id, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (s->fd < 0) {
        *error = Reason("cannot open " + name);
        Release(s);
        return nullptr;
    }
    v4l2_capability cap = {};
    if (Ioctl(s->fd, VIDIOC_QUERYCAP, &cap) < 0 || !CanStream(cap)) {
        *error = name + " is not a streaming video capture device";
        Release(s);
        return nullptr;
    }
    uint32_t fourcc = 0;
    if (!ChooseFormat(s->fd, &fourcc, &s->format)) {
        *error = name + " offers none of YUYV, XBGR32, BGR32 and MJPEG";
        Release(s);
        return nullptr;
    }
    v4l2_format fmt = {};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(width);
    fmt.fmt.pix.height = uint32_t(height);
    fmt.fmt.pix.pixelformat = fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(s->fd, VIDIOC_S_FMT, &fmt) < 0) {
        *error = Reason("cannot set the format of " + name);
        Release(s);
        return nullptr;
    }
    // The driver may answer another format than asked; only the asked one is read.
    if (fmt.fmt.pix.pixelformat != fourcc || fmt.fmt.pix.width < 1 || fmt.fmt.pix.height < 1 ||
        fmt.fmt.pix.width > uint32_t(kMaxCaptureSide) || fmt.fmt.pix.height > uint32_t(kMaxCaptureSide)) {
        *error = name + " answered a format it cannot deliver";
        Release(s);
        return nullptr;
    }
    s->width = int(fmt.fmt.pix.width);
    s->height = int(fmt.fmt.pix.height);
    // A bytesperline too large for an int becomes 0, which the converter reads as rows without
    // padding; for example 640 YUYV pixels normally answer 1280.
    s->stride = fmt.fmt.pix.bytesperline <= 0x7fffffff ? int(fmt.fmt.pix.bytesperline) : 0;

    v4l2_requestbuffers req = {};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may lower req.count; zero buffers cannot stream and counts as a failure.
    if (Ioctl(s->fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) {
        *error = Reason("cannot get buffers from " + name);
        Release(s);
        return nullptr;
    }
    // Limited to kBufferCount because buffers is a fixed array of that size.
    s->bufferCount = int(std::min<uint32_t>(req.count, kBufferCount));
    for (int i = 0; i < s->bufferCount; i++) {
        v4l2_buffer b = {};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = uint32_t(i);
        if (Ioctl(s->fd, VIDIOC_QUERYBUF, &b) < 0) {
            *error = Reason("cannot query the buffers of " + name);
            Release(s);
            return nullptr;
        }
        s->buffers[i].start = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd, b.m.offset);
        s->buffers[i].length = b.length;
        // Each buffer is queued as soon as it is mapped, so all of them are with the driver before
        // VIDIOC_STREAMON. A buffer mapped before a failed queue is still unmapped by Release.
        if (s->buffers[i].start == MAP_FAILED || Ioctl(s->fd, VIDIOC_QBUF, &b) < 0) {
            *error = Reason("cannot map the buffers of " + name);
            Release(s);
            return nullptr;
        }
    }
    return s;
}

// The driver's time per frame, in milliseconds; 0 asks for its fastest. A refusal (some
// drivers take none while streaming) leaves the interval to the stream's throttle.
void SetInterval(void* source, double seconds) {
    V4L2Source* s = static_cast<V4L2Source*>(source);
    v4l2_streamparm parm = {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(s->fd, VIDIOC_G_PARM, &parm) < 0 || !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
        return;
    // Capped at 60 s, then whole milliseconds over 1000: 0.04 s asks 40/1000 and 0.5 s asks
    // 500/1000.
    const long ms = std::lround(std::min(seconds, 60.0) * 1000);
    parm.parm.capture.timeperframe.numerator = uint32_t(ms);
    parm.parm.capture.timeperframe.denominator = ms > 0 ? 1000 : 0;
    // The result is not checked; a refusal keeps the driver's previous interval.
    Ioctl(s->fd, VIDIOC_S_PARM, &parm);
}

bool Start(void* source, std::string* error) {
    V4L2Source* s = static_cast<V4L2Source*>(source);
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(s->fd, VIDIOC_STREAMON, &type) < 0) {
        *error = Reason("the device does not stream");
        return false;
    }
    s->streaming = true;
    return true;
}

int Next(void* source, int timeoutMs, CaptureFrame* frame, std::string* error) {
    V4L2Source* s = static_cast<V4L2Source*>(source);
    // The buffer the handler had goes back to the driver first, so its bytes stay valid until this
    // call. held is cleared before the queue, so a failed queue is not tried again at the next
    // call.
    if (s->held >= 0) {
        v4l2_buffer b = {};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = uint32_t(s->held);
        s->held = -1;
        if (Ioctl(s->fd, VIDIOC_QBUF, &b) < 0) {
            *error = Reason("the device took no buffer back");
            return -1;
        }
    }
    pollfd p = {s->fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    // A timeout and a signal that interrupts the wait both count as no frame yet.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        *error = "the device stopped delivering frames";
        return -1;
    }
    v4l2_buffer b = {};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(s->fd, VIDIOC_DQBUF, &b) < 0) {
        // The file is non-blocking, so a poll that wakes without a finished buffer gives EAGAIN
        // here and reports no frame yet.
        if (errno == EAGAIN) return 0;
        *error = Reason("the device stopped delivering frames");
        return -1;
    }
    // The index comes from the driver and is checked before it picks a mapping.
    if (b.index >= uint32_t(s->bufferCount)) {
        *error = "the device answered a buffer it does not have";
        return -1;
    }
    s->held = int(b.index);
    const Mapped& m = s->buffers[b.index];
    frame->pixels = static_cast<const uint8_t*>(m.start);
    // bytesused is clamped to the mapping, so the converter never reads past the mapped buffer.
    frame->size = std::min<size_t>(b.bytesused, m.length);
    frame->width = s->width;
    frame->height = s->height;
    // Compressed bytes have no rows, so an MJPEG frame carries stride 0.
    frame->stride = s->format == kCaptureMJPEG ? 0 : s->stride;
    frame->format = s->format;
    return 1;
}

void Close(void* source) { Release(static_cast<V4L2Source*>(source)); }

}  // namespace

const cCaptureBackend kV4L2Capture = {"v4l2", List, Open, Start, SetInterval, Next, Close};

void SetV4L2DeviceDirectory(const char* directory) {
    std::lock_guard<std::mutex> g(directoryLock);
    // A null or empty directory restores "/dev/", and a missing trailing slash is added so List
    // can append file names: "/tmp/cams" becomes "/tmp/cams/".
    deviceDirectory = directory && directory[0] ? directory : "/dev/";
    if (deviceDirectory.back() != '/') deviceDirectory += '/';
}

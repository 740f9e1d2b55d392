// Test support: temporary bundles, a headless engine, pixel probes and the
// real executable.
//
//   #include "support/headless.h"
//
//   TestBundle b;                          // $TMPDIR/morvane-XXXXXX/Test.app, removed at the end
//   b.Write("script.txt", "...");          // into Test.app/Contents/Resources/
//   b.WriteBytes("m.gfx", data, size);
//   b.resourceDir                          // ".../Test.app/Contents/Resources/"
//
//   HeadlessEngine h(b, 64, 48);           // EGL context 64x48, the view's start-up
//   h.engine->...                          // (settings, InitGL, StartScript, Start)
//   h.Frames(3);                           // three timer ticks (RenderFrame each)
//   Frame f = h.Read();                    // the shown frame, RGBA, bottom row first
//   EXPECT_TRUE(PixelNear(f, x, y, {r, g, b, a}, 2));  // on failure writes the frame as PNG
//   HeadlessEngine raw(b, 64, 48, false);  // engine constructed only, no start-up
//   // the destructor tears the engine down with its context current and closes the host.
//
//   ProcessResult r = RunExecutable({"--headless", "--frames", "3", b.bundlePath});
//   r.status, r.out, r.err                 // exit status (or 128+signal), stdout, stderr
//   r.timedOut, r.stacks                   // the hang guard fired: killed after its stacks were printed
//
// Every run and every wait of a test has the hang guard (kHangGuardSeconds): a
// run still going then has its threads' stacks printed on stderr and is killed.
//
// Failure images go to FailureImagePath() (<build>/test-failures/<suite>.<test>[-n].png)
// and the path is printed.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

struct cHost;
class cEngine;

// A directory under $TMPDIR (or /tmp) that is removed with its contents.
struct TempDir {
    std::string path;  // no trailing '/'
    explicit TempDir(const char* tag = "morvane");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A bundle "<tmp>/Test.app" with its Contents/Resources folder.
struct TestBundle {
    TempDir root;
    std::string bundlePath;   // absolute, no trailing '/'
    std::string resourceDir;  // bundlePath + "/Contents/Resources/"
    // files: {name, contents} written into the resource folder.
    TestBundle();
    explicit TestBundle(std::initializer_list<std::pair<std::string, std::string>> files);
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;
    // Writes a file of the resource folder (name may contain '/'); answers its path.
    std::string Write(const std::string& name, const std::string& contents) const;
    std::string WriteBytes(const std::string& name, const void* data, size_t size) const;
    std::string Read(const std::string& name) const;  // "" when missing
};

// The whole content of a file; "" when it cannot be opened.
std::string ReadWholeFile(const std::string& path);

// One frame as read back: RGBA, rows bottom row first (y = 0 is the bottom).
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    std::array<uint8_t, 4> At(int x, int y) const;
};

// A headless EGL host and an engine on a bundle. With startup (the default)
// the view's start-up runs (theEngine is set); else the engine is only
// constructed on the current context.
struct HeadlessEngine {
    cHost* host = nullptr;
    cEngine* engine = nullptr;
    bool startup = true;
    HeadlessEngine(const TestBundle& bundle, int width = 64, int height = 64, bool startup = true);
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;
    void MakeCurrent();
    void Frames(int n);  // n timer ticks
    Frame Read();        // the frame last shown
};

// The EGL host alone (a context of the size, current); nullptr on failure.
cHost* OpenTestHost(int width, int height);

// Where a failing test writes its frame; unique per call.
std::string FailureImagePath();
// Writes the frame as PNG; answers the path ("" on failure).
std::string SaveFrame(const Frame& frame, const std::string& path);

// Pixel (x, y) within tol of want per channel; on failure writes the frame
// as PNG and says where.
::testing::AssertionResult PixelNear(const Frame& frame, int x, int y, std::array<uint8_t, 4> want,
                                     int tol = 0);
// Every pixel within tol of want, except those inside the rectangle skip
// {x0, y0, x1, y1} (exclusive ends; y from the bottom).
::testing::AssertionResult AllPixelsNear(const Frame& frame, std::array<uint8_t, 4> want, int tol = 0,
                                         std::array<int, 4> skip = {0, 0, 0, 0});

// How long a run, or a wait of a test's own, may last before it is taken for
// a hang: minutes, many times what any run takes on a loaded machine, and short
// of ctest's 900 s a test, so that the guard fires first and its stacks show.
constexpr int kHangGuardSeconds = 600;
// Each test of a program that links these helpers has a guard of its own, a
// minute short of ctest's 900 s: a test still running then has this process's
// threads' stacks printed (ReportHang) and is aborted. MORVANE_TEST_HANG_GUARD
// in the environment gives it in seconds.
constexpr int kTestHangGuardSeconds = 840;

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timedOut = false;    // the hang guard fired: the program was killed
    std::string stacks;       // then: what the guard printed (its message and the threads' stacks)
    double stopSeconds = -1;  // RunExecutableUntilCue/Until: from the act to the end, -1 without one
    // The same span in the program's CPU time (user and system, all its
    // threads): the work it did to stop, which a busy machine does not stretch.
    double stopCpuSeconds = -1;
};
// The environment entry that keeps the driver's rasterisation on the thread
// that draws (no worker threads), so that a program's CPU time is the time its
// work would take on a core of its own: the measure of a stop's promise.
inline const std::string kDrawOnOneThread = "LP_NUM_THREADS=0";
// The CPU seconds (user and system, all threads) a running process has spent
// so far; -1 when it cannot be read.
double ProcessCpuSeconds(int pid);
// The CPU seconds of a finished process's rusage.
double CpuSeconds(const struct rusage& usage);
// Runs build/morvane with the arguments (and extra environment "K=V"), capturing
// stdout and stderr, in a process group of its own. A run still going after
// timeoutSeconds (the hang guard) has the stacks of its group's threads
// printed on stderr, and the group is killed.
ProcessResult RunExecutable(const std::vector<std::string>& args, int timeoutSeconds = kHangGuardSeconds,
                            const std::vector<std::string>& environment = {});
// Runs any program (argv[0] a path) the same way.
ProcessResult RunProgram(const std::vector<std::string>& argv, int timeoutSeconds = kHangGuardSeconds,
                         const std::vector<std::string>& environment = {});
// RunExecutable, and once the program's standard error holds `cue` act(pid)
// is called (a signal, a window close); stopSeconds and stopCpuSeconds then
// say how long the program took to end after it.
ProcessResult RunExecutableUntilCue(const std::vector<std::string>& args, const std::string& cue,
                                    const std::function<void(int pid)>& act,
                                    int timeoutSeconds = kHangGuardSeconds,
                                    const std::vector<std::string>& environment = {});
// The same with a condition of the test's own: act(pid) once ready(pid)
// answers true, which is asked every 5 ms and whenever output arrives.
ProcessResult RunExecutableUntil(const std::vector<std::string>& args,
                                 const std::function<bool(int pid)>& ready,
                                 const std::function<void(int pid)>& act,
                                 int timeoutSeconds = kHangGuardSeconds,
                                 const std::vector<std::string>& environment = {});
// The same with a condition on the program and its standard error so far;
// without an act the condition is still asked, to watch the program.
using ProcessCondition = std::function<bool(int pid, const std::string& err)>;
ProcessResult RunExecutableWhen(const std::vector<std::string>& args, const ProcessCondition& ready,
                                const std::function<void(int pid)>& act,
                                int timeoutSeconds = kHangGuardSeconds,
                                const std::vector<std::string>& environment = {});

// The stacks of every thread of process pid and of the other processes of the
// group it leads: a debugger's backtraces (gdb), or where none can be taken,
// each thread's /proc stat line and wait channel (so with debugger false).
std::string ThreadStacks(int pid, bool debugger = true);
// Prints "hang guard: <what> still running after N s; its threads' stacks:"
// and ThreadStacks(pid) on stderr; answers the text.
std::string ReportHang(int pid, const std::string& what, int seconds);
// A hang guard from its construction on: Passed() answers true once
// guardSeconds have gone by, the first time after ReportHang on process pid
// (0: this one).
class HangGuard {
public:
    explicit HangGuard(std::string what, int guardSeconds = kHangGuardSeconds, int pid = 0);
    bool Passed();

private:
    std::string what;
    int seconds;
    int pid;
    std::chrono::steady_clock::time_point start;
    bool reported = false;
};
// Waits for the child pid to end (wait4); past guardSeconds ReportHang, then
// its group (or it) is killed and reaped. True when it ended by itself.
bool WaitWithHangGuard(int pid, const std::string& what, int* status, struct rusage* usage = nullptr,
                       int guardSeconds = kHangGuardSeconds);
// Calls step() until done() answers true; past guardSeconds the stacks of
// process pid (0: this one) are reported (ReportHang) and the answer is false.
bool RepeatWithHangGuard(const std::function<bool()>& done, const std::function<void()>& step,
                         const std::string& what, int guardSeconds = kHangGuardSeconds, int pid = 0);

// A field of /proc/<pid>/status in kB ("VmRSS", "VmPeak"); -1 when there is none.
long ProcessStatusKb(int pid, const char* field);

// Runs body in a forked child whose files cannot grow past `limit` bytes
// (RLIMIT_FSIZE, SIGXFSZ ignored, so a write past it fails with EFBIG); answers
// the child's exit status: body's answer, or 128 + signal.
int RunWithFileSizeLimit(size_t limit, int (*body)(void*), void* data);

// Threads that keep every core busy until destroyed.
class BusyCores {
public:
    BusyCores() {
        const unsigned n = std::thread::hardware_concurrency();
        for (unsigned i = 0; i < (n ? n : 2); i++)
            threads.emplace_back([this] {
                while (!stop.load(std::memory_order_relaxed)) {}
            });
    }
    ~BusyCores() {
        stop = true;
        for (std::thread& t : threads) t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// Reads an image file (PNG or TGA) into RGBA bottom-up; false when unreadable.
bool ReadImageFile(const std::string& path, Frame* frame);

// The demo's tour in a window under Xvfb for a minute, as a user first runs
// it, on a quiet machine and with a busy loop on every core. The window's
// pace is judged in the engine's own terms: the program says at its end how
// far apart its frames were at most in the render thread's own time (its CPU
// time, the driver drawing on it, and the limiter's waits), which must stay
// under 3 s (a frame that stands still longer is a freeze). What the X server
// shows is sampled every 200 ms and must change again and again, and the
// watch goes on past the minute until it has; a screen still for many times
// that bound in the program's CPU time is a freeze. The window's close then
// ends the program with status 0. Every wait has only the hang guard on the
// wall clock. The tour's black gaps between
// scenes last about a second, and the statistics text changes with the frame
// rate.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "support/headless.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(60);
constexpr double kLongestStretch = 3.0;  // seconds of the render thread's time
constexpr double kStill = 30.0;          // seconds of the program's CPU time: a still screen
constexpr int kFewestChanges = 20;       // of the screen, in the minute or after it

struct Tour {
    double longestStretch = -1;  // as the program said it; -1 when it did not
    long framesShown = 0;
    int changes = 0;          // of the X server's image of the window
    Clock::duration still{};  // the longest the image stood still
    double stillCpu = 0;      // the same in the program's CPU time (all its threads)
};

class WindowTour : public WindowHost {
protected:
    // Runs the program on its demo bundle for kRun after the window first
    // shows, then closes its window.
    Tour RunTour() {
        Tour tour;
        struct stat st;
        if (stat(MORVANE_BUILD_DIR "/Demo.app/Contents/Resources/script.txt", &st) != 0) {
            ADD_FAILURE() << "the demo bundle is not built";
            return tour;
        }
        TempDir dir;
        const std::string errPath = dir.path + "/err";
        const pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 1);
            dup2(err, 2);
            putenv(const_cast<char*>(kDrawOnOneThread.c_str()));
            setenv("MORVANE_FRAME_STRETCH", "1", 1);
            execl(MORVANE_EXE, MORVANE_EXE, (char*)nullptr);  // the bundle beside the executable
            _exit(127);
        }
        auto ended = [pid] {  // without reaping it
            siginfo_t info = {};
            return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
        };
        uint64_t last = 0;
        bool seen = false;
        const Clock::time_point started = Clock::now();
        RepeatWithHangGuard([&] { return seen || ended(); },
                            [&] {
                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                seen = WindowImageHashNamed("Morvane", &last);
                            },
                            "the tour's wait for its window", kHangGuardSeconds, pid);
        if (!seen) {
            ADD_FAILURE() << "no window named Morvane";
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return tour;
        }
        // Watched for kRun and until the screen has changed kFewestChanges
        // times; what stands still is timed in the program's CPU time, which
        // the machine's load does not stretch.
        const Clock::time_point shown = Clock::now();
        Clock::time_point changed = shown;
        double cpuAtChange = ProcessCpuSeconds(pid);
        for (;;) {
            const Clock::time_point now = Clock::now();
            uint64_t hash = 0;
            const double cpu = ProcessCpuSeconds(pid);
            if (WindowImageHashNamed("Morvane", &hash) && hash != last) {
                last = hash;
                changed = now;
                cpuAtChange = cpu;
                tour.changes++;
            }
            if (now - changed > tour.still) tour.still = now - changed;
            if (cpu >= 0 && cpuAtChange >= 0) tour.stillCpu = std::max(tour.stillCpu, cpu - cpuAtChange);
            if ((now - shown >= kRun && tour.changes >= kFewestChanges) || ended()) break;
            if (now - started > std::chrono::seconds(kHangGuardSeconds)) {
                ReportHang(
                    pid,
                    "the tour in a window (its screen changed " + std::to_string(tour.changes) + " times)",
                    kHangGuardSeconds);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        Close(pid);
        const std::string err = ReadWholeFile(errPath);
        bool said = false;
        for (size_t at = err.find("morvane: "); at != std::string::npos && !said;
             at = err.find("morvane: ", at + 1))
            said = std::sscanf(err.c_str() + at, "morvane: %ld frames shown, at most %lf s",
                               &tour.framesShown, &tour.longestStretch) == 2;
        if (!said) ADD_FAILURE() << "the program did not say how far apart its frames were: " << err;
        return tour;
    }

    // The window manager's close: the program ends with status 0.
    static void Close(pid_t pid) {
        EXPECT_TRUE(CloseWindowNamed("Morvane")) << "no window named Morvane to close";
        int status = 0;
        if (!WaitWithHangGuard(pid, "the tour after its window's close", &status)) {
            ADD_FAILURE() << "the program did not end after the close";
            return;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    static void ExpectLive(const Tour& tour) {
        std::printf(
            "%ld frames, at most %.3f s of the render thread's time apart; the screen changed %d times, "
            "still at most %.1f s (%.1f s of the program's CPU time)\n",
            tour.framesShown, tour.longestStretch, tour.changes, Seconds(tour.still), tour.stillCpu);
        EXPECT_GE(tour.longestStretch, 0.0);
        EXPECT_LT(tour.longestStretch, kLongestStretch)
            << "two frames stood " << tour.longestStretch << " s of the render thread's time apart";
        EXPECT_GE(tour.changes, kFewestChanges) << "the screen hardly changed";
        EXPECT_LT(tour.stillCpu, kStill) << "the window stood still for " << tour.stillCpu
                                         << " s of the program's CPU time (" << Seconds(tour.still) << " s)";
    }
};

TEST_F(WindowTour, ScreenNeverStandsStillForThreeSeconds) { ExpectLive(RunTour()); }

TEST_F(WindowTour, ScreenNeverStandsStillForThreeSecondsWithEveryCoreBusy) {
    BusyCores busy;
    ExpectLive(RunTour());
}

}  // namespace

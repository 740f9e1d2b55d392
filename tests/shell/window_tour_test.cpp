// The demo's tour in a window under Xvfb for a minute, as a user first runs
// it, on a quiet machine and with a busy loop on every core. The window's
// pace is judged in the engine's own terms: the program says at its end how
// far apart its frames were at most in the render thread's own time (its CPU
// time, the driver drawing on it, and the limiter's waits), which must stay
// under 3 s (a frame that stands still longer is a freeze). What the X server
// shows is sampled every 200 ms and must change again and again; a still
// screen of many times that bound on the wall clock is a hang. The window's
// close then ends the program with status 0. The tour's black gaps between
// scenes last about a second, and the statistics text changes with the frame
// rate.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <cstdio>
#include <vector>

#include "support/headless.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(60);
constexpr double kLongestStretch = 3.0;          // seconds of the render thread's time
constexpr auto kHang = std::chrono::seconds(30);  // a wall-clock still screen
constexpr int kFewestChanges = 20;                // of the screen in the minute

struct Tour {
    double longestStretch = -1;  // as the program said it; -1 when it did not
    long framesShown = 0;
    int changes = 0;      // of the X server's image of the window
    Clock::duration still{};  // the longest the image stood still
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
        uint64_t last = 0;
        Clock::time_point shown{}, changed{};
        const Clock::time_point started = Clock::now();
        for (;;) {
            const Clock::time_point now = Clock::now();
            uint64_t hash = 0;
            const bool seen = WindowImageHashNamed("Morvane", &hash);
            if (shown == Clock::time_point{}) {
                if (!seen && now - started < std::chrono::seconds(60)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                EXPECT_TRUE(seen) << "no window named Morvane within 60 s";
                if (!seen) break;
                shown = changed = now;
                last = hash;
            }
            if (seen && hash != last) {
                last = hash;
                changed = now;
                tour.changes++;
            }
            if (now - changed > tour.still) tour.still = now - changed;
            if (now - shown >= kRun) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        Close(pid);
        const std::string err = ReadWholeFile(errPath);
        bool said = false;
        for (size_t at = err.find("morvane: "); at != std::string::npos && !said; at = err.find("morvane: ", at + 1))
            said = std::sscanf(err.c_str() + at, "morvane: %ld frames shown, at most %lf s", &tour.framesShown,
                               &tour.longestStretch) == 2;
        if (!said)
            ADD_FAILURE() << "the program did not say how far apart its frames were: " << err;
        return tour;
    }

    // The window manager's close: the program ends with status 0.
    static void Close(pid_t pid) {
        EXPECT_TRUE(CloseWindowNamed("Morvane")) << "no window named Morvane to close";
        const Clock::time_point sent = Clock::now();
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - sent < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end within 30 s of the close";
            return;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    static void ExpectLive(const Tour& tour) {
        std::printf("%ld frames, at most %.3f s of the render thread's time apart; the screen changed %d times, "
                    "still at most %.1f s\n",
                    tour.framesShown, tour.longestStretch, tour.changes, Seconds(tour.still));
        EXPECT_GE(tour.longestStretch, 0.0);
        EXPECT_LT(tour.longestStretch, kLongestStretch)
            << "two frames stood " << tour.longestStretch << " s of the render thread's time apart";
        EXPECT_GE(tour.changes, kFewestChanges) << "the screen hardly changed";
        EXPECT_LT(tour.still, kHang) << "the window stood still for " << Seconds(tour.still) << " s";
    }
};

TEST_F(WindowTour, ScreenNeverStandsStillForThreeSeconds) { ExpectLive(RunTour()); }

TEST_F(WindowTour, ScreenNeverStandsStillForThreeSecondsWithEveryCoreBusy) {
    BusyCores busy;
    ExpectLive(RunTour());
}

}  // namespace

// The demo's tour in a window under Xvfb for a minute, as a user first runs
// it: what the X server shows is sampled every 200 ms and must change at least
// every 3 s (a frame that stands still longer is a freeze), on a quiet machine
// and with a busy loop on every core; the window's close then ends the
// program with status 0. The tour's black gaps between scenes last about a
// second, and the statistics text changes with the frame rate.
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
constexpr auto kLongestStill = std::chrono::seconds(3);

class WindowTour : public WindowHost {
protected:
    // Runs the program on its demo bundle for kRun after the window first
    // shows, answers the longest time the window's image stood still.
    Clock::duration RunTour() {
        struct stat st;
        if (stat(MORVANE_BUILD_DIR "/Demo.app/Contents/Resources/script.txt", &st) != 0) {
            ADD_FAILURE() << "the demo bundle is not built";
            return {};
        }
        const pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(MORVANE_EXE, MORVANE_EXE, (char*)nullptr);  // the bundle beside the executable
            _exit(127);
        }
        uint64_t last = 0;
        Clock::time_point shown{}, changed{};
        Clock::duration still{};
        const Clock::time_point started = Clock::now();
        for (;;) {
            const Clock::time_point now = Clock::now();
            uint64_t hash = 0;
            const bool seen = WindowImageHashNamed("Morvane", &hash);
            if (shown == Clock::time_point{}) {
                if (!seen && now - started < std::chrono::seconds(30)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                EXPECT_TRUE(seen) << "no window named Morvane within 30 s";
                if (!seen) break;
                shown = changed = now;
                last = hash;
            }
            if (seen && hash != last) {
                last = hash;
                changed = now;
            }
            if (now - changed > still) still = now - changed;
            if (now - shown >= kRun) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        Close(pid);
        return still;
    }

    // The window manager's close: the program ends with status 0.
    static void Close(pid_t pid) {
        EXPECT_TRUE(CloseWindowNamed("Morvane")) << "no window named Morvane to close";
        const Clock::time_point sent = Clock::now();
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - sent < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end within 10 s of the close";
            return;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
};

TEST_F(WindowTour, ScreenNeverStandsStillForThreeSeconds) {
    const Clock::duration still = RunTour();
    std::printf("longest still: %.1f s\n", Seconds(still));
    EXPECT_LT(still, kLongestStill) << "the window stood still for " << Seconds(still) << " s";
}

TEST_F(WindowTour, ScreenNeverStandsStillForThreeSecondsWithEveryCoreBusy) {
    BusyCores busy;
    const Clock::duration still = RunTour();
    std::printf("longest still: %.1f s\n", Seconds(still));
    EXPECT_LT(still, kLongestStill) << "the window stood still for " << Seconds(still) << " s";
}

}  // namespace

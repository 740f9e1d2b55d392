// The window tests' X server: Xvfb for a whole suite, and the X helpers of
// x11_close.cpp.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/headless.h"

// Sends WM_DELETE_WINDOW to the top-level window with that title.
bool CloseWindowNamed(const char* name);
// Destroys the top-level window with that title, as another program can
// (`xdotool windowclose`).
bool DestroyWindowNamed(const char* name);
// 1 when an X connection to the display opens.
bool CanOpenDisplay(const char* display);
// The centre pixel of the named window as 0xRRGGBB, -1 when unreadable.
long WindowCentreNamed(const char* name);
// A hash of everything the named window shows; false when it cannot be read.
bool WindowImageHashNamed(const char* name, uint64_t* hash);

// Xvfb on a display number derived from the pid (away from the low numbers
// people use), retried on another number while one gives up; one that neither
// answers nor gives up within the hang guard is a failure to start.
class XServer {
public:
    pid_t pid = -1;
    std::string display;

    XServer() {
        for (int attempt = 0; attempt < 20 && display.empty(); attempt++) {
            int n = 100 + int((unsigned(getpid()) * 7u + unsigned(attempt) * 131u) % 800u);
            std::string name = ":" + std::to_string(n);
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
            pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                       "-noreset", (char*)nullptr);
                _exit(127);
            }
            // It answers, or gives up at once (the display taken: next number).
            const bool settled =
                RepeatWithHangGuard([&] { return pid < 0 || !display.empty(); },
                                    [&] {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                        if (waitpid(pid, nullptr, WNOHANG) == pid)
                                            pid = -1;
                                        else if (CanOpenDisplay(name.c_str()))
                                            display = name;
                                    },
                                    "Xvfb " + name + " starting", kHangGuardSeconds, pid);
            if (display.empty() && pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
            if (!settled) break;
        }
    }
    ~XServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
};

// One X server for the suite; DISPLAY names it in each test.
class WindowHost : public ::testing::Test {
protected:
    inline static XServer* server = nullptr;
    static void SetUpTestSuite() { server = new XServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (server->display.empty()) GTEST_SKIP() << "Xvfb did not start";
        setenv("DISPLAY", server->display.c_str(), 1);
    }
};

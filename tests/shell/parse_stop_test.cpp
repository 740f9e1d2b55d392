// A stop while the program reads its script: a close of the window, SIGINT or
// SIGTERM sent once the program has begun to read a big script ends the run
// within a second of its CPU time (the driver drawing on the one thread),
// before the parse is through (a parse to the end would report the error on
// the script's last line), with status 0 and nothing said.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "big_script.h"
#include "support/headless.h"
#include "x_server.h"

namespace {

struct Way {
    const char* name;
    std::function<void(int pid)> act;
};

// The bound, on the program's CPU time from the act to its end: its parse
// (which looks at the stop every 8 KB it reads) and its teardown.
constexpr double kBoundSeconds = 1.0;

void ExpectStopsWhileReading(const std::vector<std::string>& args, const TestBundle& bundle, const Way& way) {
    const std::string script = std::filesystem::canonical(bundle.resourceDir + "script.txt").string();
    const ProcessResult r = RunExecutableUntil(
        args, [&script](int pid) { return ReadingFile(pid, script); }, way.act, kHangGuardSeconds,
        {kDrawOnOneThread});
    ASSERT_FALSE(r.timedOut) << way.name << ": the stop was not honoured while the script was read";
    EXPECT_EQ(r.status, 0) << way.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << way.name << ": the parse went on to its end";
    EXPECT_EQ(r.err, "") << way.name;
    EXPECT_GE(r.stopCpuSeconds, 0.0) << way.name;
    EXPECT_LT(r.stopCpuSeconds, kBoundSeconds) << way.name;
    std::printf("%s: ended after %.3f s of CPU time (%.3f s)\n", way.name, r.stopCpuSeconds, r.stopSeconds);
}

TEST(ParseStop, SignalWhileABigScriptIsReadEndsTheRunWithinASecond) {
    TestBundle bundle{{"script.txt", BigScript()}};
    const Way ways[] = {
        {"SIGTERM", [](int pid) { kill(pid, SIGTERM); }},
        {"SIGINT", [](int pid) { kill(pid, SIGINT); }},
    };
    for (const Way& way : ways)
        ExpectStopsWhileReading({"--headless", "--size", "64x48", bundle.bundlePath}, bundle, way);
}

TEST_F(WindowHost, CloseOrSignalWhileABigScriptIsReadEndsTheRunWithinASecond) {
    TestBundle bundle{{"script.txt", BigScript()}};
    const Way ways[] = {
        {"close", [](int) { EXPECT_TRUE(CloseWindowNamed("Morvane")) << "no window named Morvane"; }},
        {"SIGTERM", [](int pid) { kill(pid, SIGTERM); }},
    };
    for (const Way& way : ways) ExpectStopsWhileReading({bundle.bundlePath}, bundle, way);
}

}  // namespace

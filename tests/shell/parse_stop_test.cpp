// A stop while the program reads its script: a close of the window, SIGINT or
// SIGTERM sent once the program has begun to read a big script ends the run
// within a second, before the parse is through (a parse to the end would
// report the error on the script's last line), with status 0 and nothing said.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/headless.h"
#include "x_server.h"

namespace {

// 800,000 statements (a tree within the bound), a comment of 10 MB, and a
// syntax error on the last line.
std::string BigScript() {
    std::string s = "scene color(0, 1, 0);\n";
    s.reserve(17 << 20);
    for (int i = 0; i < 800000; i++) s += "x = 1;\n";
    s += "/*" + std::string(10 << 20, ' ') + "*/\n";
    return s + "x = ;\n";
}

// The program holds `path` open and has read into it: /proc/<pid>/fdinfo gives
// the position of each of its open files.
bool ReadingFile(int pid, const std::string& path) {
    namespace fs = std::filesystem;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const fs::directory_entry& fd : fs::directory_iterator(proc + "/fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) != path) continue;
        FILE* info = std::fopen((proc + "/fdinfo/" + fd.path().filename().string()).c_str(), "r");
        if (!info) continue;
        long long position = 0;
        const bool read = std::fscanf(info, "pos: %lld", &position) == 1 && position > 0;
        std::fclose(info);
        if (read) return true;
    }
    return false;
}

struct Way {
    const char* name;
    std::function<void(int pid)> act;
};

// The bound: the second asked for, and half a second for the teardown of the
// engine and its context and for the test's own wake-ups on a busy machine
// (the parse itself looks at the stop every 8 KB it reads).
constexpr double kBoundSeconds = 1.5;

void ExpectStopsWhileReading(const std::vector<std::string>& args, const TestBundle& bundle, const Way& way) {
    const std::string script = std::filesystem::canonical(bundle.resourceDir + "script.txt").string();
    const ProcessResult r = RunExecutableUntil(
        args, [&script](int pid) { return ReadingFile(pid, script); }, way.act, 30);
    ASSERT_FALSE(r.timedOut) << way.name << ": the stop was not honoured while the script was read";
    EXPECT_EQ(r.status, 0) << way.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << way.name << ": the parse went on to its end";
    EXPECT_EQ(r.err, "") << way.name;
    EXPECT_GE(r.stopSeconds, 0.0) << way.name;
    EXPECT_LT(r.stopSeconds, kBoundSeconds) << way.name;
    std::printf("%s: ended %.3f s after it was sent\n", way.name, r.stopSeconds);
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

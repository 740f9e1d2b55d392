// The hang guard of a test's runs: a program still running when its guard
// passes has the stacks of its threads printed on the test's standard error,
// and is killed with everything it started.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/headless.h"

namespace {

// The stack frames of gdb's backtraces ("#0  0x... in f () ...").
int FrameLines(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1)) n++;
    return n;
}

// Whether pid is gone or only a zombie.
bool Gone(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0;
}

// `sleep 1000` forked by the test itself; -1 when it cannot be.
pid_t StartSleep() {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", "1000", (char*)nullptr);
        _exit(127);
    }
    return child;
}

// A program that blocks for ever: the guard says so, prints where its threads
// wait and kills it.
TEST(HangGuard, PrintsTheStacksOfARunThatBlocksAndKillsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::vector<std::string> stackWords;  // each somewhere in the stacks
        int guard;                            // seconds: the program's start-up and its script's first line
    };
    TestBundle b({{"script.txt", "scene color(0, 1, 0);\nsleep 3600000;\n"}});
    const Case cases[] = {
        {"a shell's sleep", {"/bin/sh", "-c", "sleep 1000; echo woke"}, {"(sleep):\n", "nanosleep"}, 3},
        {"the program's script asleep",
         {MORVANE_EXE, "--headless", "--size", "16x16", "--until-done", b.bundlePath},
         {"RunMorvane", "cStopSignal::Sleep"},
         15},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const ProcessResult r = RunProgram(c.argv, c.guard);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(r.timedOut) << c.name;
        EXPECT_EQ(r.status, 128 + SIGKILL) << c.name;
        std::string command;
        for (const std::string& a : c.argv) command += (command.empty() ? "" : " ") + a;
        const std::string head = "hang guard: " + command + " still running after " +
                                 std::to_string(c.guard) + " s; its threads' stacks:\n";
        EXPECT_NE(printed.find(head), std::string::npos) << c.name << ":\n" << printed;
        EXPECT_GE(FrameLines(printed), 2) << c.name << ":\n" << printed;
        for (const std::string& word : c.stackWords)
            EXPECT_NE(printed.find(word), std::string::npos) << c.name << ": no " << word << " in\n"
                                                             << printed;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// What the guard printed is also in the result; the shell's child, in the
// run's process group, is stacked and killed with it.
TEST(HangGuard, ReachesWhatTheProgramStarted) {
    testing::internal::CaptureStderr();
    const ProcessResult r = RunProgram({"/bin/sh", "-c", "sleep 1000 & echo $!; wait"}, 3);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.timedOut);
    EXPECT_NE(printed.find(r.stacks), std::string::npos) << printed;
    const int sleeper = std::atoi(r.out.c_str());
    ASSERT_GT(sleeper, 0) << r.out;
    EXPECT_NE(r.stacks.find("process " + std::to_string(sleeper) + " (sleep):\n"), std::string::npos)
        << r.stacks;
    EXPECT_GE(FrameLines(r.stacks), 2) << r.stacks;
    // The kill is sent, not awaited.
    EXPECT_TRUE(
        RepeatWithHangGuard([&] { return Gone(sleeper); }, [] { usleep(10000); }, "the shell's sleep"))
        << "the shell's sleep " << sleeper << " outlived the guard";
}

// A child of the test's own (a fork), waited for with the guard; then the
// guard on a wait inside the test, which stacks the test's own threads.
TEST(HangGuard, GuardsTheTestsOwnChildrenAndWaits) {
    const pid_t child = StartSleep();
    ASSERT_GT(child, 0);
    testing::internal::CaptureStderr();
    int status = 0;
    EXPECT_FALSE(WaitWithHangGuard(child, "the child's sleep", &status, nullptr, 2));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_NE(printed.find("hang guard: the child's sleep still running after 2 s; its threads' stacks:\n"),
              std::string::npos)
        << printed;
    EXPECT_GE(FrameLines(printed), 2) << printed;

    testing::internal::CaptureStderr();
    int steps = 0;
    EXPECT_FALSE(
        RepeatWithHangGuard([] { return false; }, [&] { steps++, usleep(1000); }, "a wait for nothing", 1));
    printed = testing::internal::GetCapturedStderr();
    EXPECT_GT(steps, 0);
    EXPECT_NE(printed.find("hang guard: a wait for nothing still running after 1 s; its threads' stacks:\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("RepeatWithHangGuard"), std::string::npos) << printed;
    EXPECT_TRUE(RepeatWithHangGuard([&] { return steps >= 3; }, [&] { steps++; }, "three steps", 1));
}

// Without a debugger each thread's state and wait channel from /proc still
// tell a wait from a busy run.
TEST(HangGuard, WithoutADebuggerSaysEachThreadsState) {
    const pid_t child = StartSleep();
    ASSERT_GT(child, 0);
    const std::string id = std::to_string(child);
    auto asleep = [&] {
        return ReadWholeFile("/proc/" + id + "/stat").find("(sleep) S ") != std::string::npos;
    };
    EXPECT_TRUE(RepeatWithHangGuard(
        asleep, [] { usleep(1000); }, "the sleep's start"));
    const std::string text = ThreadStacks(child, false);
    kill(child, SIGKILL);
    int status = 0;
    WaitWithHangGuard(child, "the killed sleep", &status);
    EXPECT_NE(text.find("process " + id + " (sleep):\n(no debugger; each thread's state from /proc)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("thread " + id + " (sleep) state S, wchan "), std::string::npos) << text;
    EXPECT_NE(text.find("  stat: " + id + " (sleep) S "), std::string::npos) << text;
}

// Run alone by the next test, with a guard of a few seconds: a test that
// waits for ever. Skipped in a run of the whole program.
TEST(HangGuard, NeverEndsUnderAShortGuard) {
    if (!std::getenv("MORVANE_TEST_HANG_GUARD")) GTEST_SKIP() << "run by StacksATestThatNeverEnds";
    for (;;) pause();
}

// The guard of each test: a test of the program still running after it has
// the program's threads' stacks printed, then the program aborts.
TEST(HangGuard, StacksATestThatNeverEnds) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const ProcessResult r =
        RunProgram({std::string(self, size_t(n)), "--gtest_filter=HangGuard.NeverEndsUnderAShortGuard"},
                   kHangGuardSeconds, {"MORVANE_TEST_HANG_GUARD=3"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 128 + SIGABRT) << r.out << r.err;
    EXPECT_NE(
        r.err.find("hang guard: the test HangGuard.NeverEndsUnderAShortGuard still running after 3 s; its "
                   "threads' stacks:\n"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("HangGuard_NeverEndsUnderAShortGuard_Test::TestBody"), std::string::npos) << r.err;
}

}  // namespace

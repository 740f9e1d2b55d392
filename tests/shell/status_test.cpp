// Whole runs of the program, headless and in a window under Xvfb: for each
// script of the table, the exit status, standard output and standard error,
// with --until-done and (headless) without it, ended by SIGTERM.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "parser/evaluator.h"
#include "stop_handlers.h"
#include "support/headless.h"
#include "x_server.h"

namespace {

#if defined(MORVANE_STACK_SANITIZED)
constexpr bool kSanitized = true;  // shadow memory needs a vast address space
#else
constexpr bool kSanitized = false;
#endif

// A run of the modest address-space limit that every sound run fits in.
constexpr long long kModestLimit = 2000000000;

struct StatusCase {
    const char* name;
    std::string script;
    int status;
    std::string out;       // exactly
    std::string err;       // exactly
    const char* waitFor;   // text after which a SIGTERM ends a run without --until-done
    bool cannotStart;      // run under a limit at which the script task cannot start
};

const std::string kTaskMessage = "morvane: the script task cannot start: " + std::string(std::strerror(EAGAIN)) +
                                 " (its stack: " + std::to_string(kScriptStackBytes / 1024) + " KB)\n";
std::string Repeated(const std::string& text, int count) {
    std::string s;
    s.reserve(text.size() * size_t(count));
    for (int i = 0; i < count; i++) s += text;
    return s;
}

const std::string kBoundsCondition = "child[0]->val >= 0 && child[0]->val < symbol->arrsize";

const StatusCase kCases[] = {
    {"sound script", "scene color(0, 1, 0);\nsleep 20;\n", 0, "", "", "", false},
    {"exit", "scene color(0, 1, 0);\nexit;\n", 0, "", "", "", false},
    {"parse error", "scene color(0, 1, 0);\nx = ;\n", 3, "Script error\nline 2: syntax error\n", "",
     "Script error", false},
    {"unrecognised command", "scene color(0, 1, 0);\nscene paint(1, 0, 0);\n", 3,
     "script error\nunrecognized command: <paint>\n", "", "unrecognized", false},
    {"argument count", "scene color(0.1, 0.5, 0.15); x = sqr(4);", 3,
     "Script error\nline 1: argument count of sqr: 1 given, 0 expected\n", "", "Script error", false},
    // A parse-time array lifts the program's use clear of the passing peaks of
    // its start-up, so that a limit lies between them and the task's stack.
    {"task cannot start", "array lift[8000000];\nscene color(0, 1, 0);\n", 3, "", kTaskMessage,
     "cannot start", true},
    {"index out of range", "array a[3];\nx = 0;\nwhile (x < 5) {\n  a[x] = x;\n  x++;\n}\n", 1, "",
     "parser/tree: AssignValue: Assertion `" + kBoundsCondition + "' failed.\nat script line 4\n", "parser/tree",
     false},
    {"division by zero", "x = 1;\ny = 0;\nx /= y;\n", 1, "",
     "parser/tree: Execute: Assertion `child[1]->val' failed.\nat script line 3\n", "parser/tree", false},
    {"carriage returns", "scene color(0, 1, 0);\r\nsleep 20;\r\n", 3, "Script error\nline 1: syntax error\n",
     "morvane: script.txt has a carriage return at line 1: a script must use newline line ends\n", "Script error",
     false},
    {"byte-order mark", "\xEF\xBB\xBFscene color(0, 1, 0);\nsleep 20;\n", 3,
     "Script error\nline 1: syntax error\n",
     "morvane: script.txt begins with a UTF-8 byte-order mark: a script must be saved without one\n",
     "Script error", false},
    {"array too large", "scene color(0, 1, 0);\narray a[60000000];\n", 3,
     "Script error\nline 2: memory exhausted\n",
     "morvane: script.txt is too large: its array a would pass 16777216 elements\n", "Script error", false},
    // 1,700 branches of an else-if chain, one a line: the parser's stack is
    // full at the 1,667th.
    {"nests too deeply", "x = 0;\n" + Repeated("if (x == 1) x = 2; else\n", 1700) + "x = 3;\n", 3,
     "Script error\nline 1668: memory exhausted\n",
     "morvane: script.txt nests too deeply at line 1668: its open constructs pass the parser's 10000 "
     "stack entries\n",
     "Script error", false},
    // 900,000 statements on its second line: a syntax tree past the bound.
    {"too large", "scene color(0, 1, 0);\n" + Repeated("x = 1; ", 900000) + "\n", 3,
     "Script error\nline 2: memory exhausted\n",
     "morvane: script.txt is too large: its syntax tree would pass 256 MB\n", "Script error", false},
};

// The environment of the limited runs: one heap arena and no renderer or
// cache threads, so that the address space a run takes is the same each time.
const std::vector<std::string> kSteadyFootprint = {"LP_NUM_THREADS=0", "MALLOC_ARENA_MAX=1",
                                                   "MESA_SHADER_CACHE_DISABLE=true"};

struct Host {
    bool window;
    std::vector<std::string> environment;  // DISPLAY for the window
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The program's arguments on the host, until its script is done.
std::vector<std::string> UntilDone(const Host& host, const std::string& bundle) {
    if (host.window) return {MORVANE_EXE, "--until-done", "--frames", "100000", bundle};
    return {MORVANE_EXE, "--headless", "--size", "64x48", "--until-done", "--frames", "100000", bundle};
}

// argv under an address-space limit (none: as it is).
std::vector<std::string> Limited(long long limit, const std::vector<std::string>& argv) {
    if (limit <= 0) return argv;
    return Join({"/usr/bin/prlimit", "--as=" + std::to_string(limit)}, argv);
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Headless without --until-done: started in the background, sent SIGTERM once
// its handlers are installed and `waitFor` shows on stdout or stderr (a run
// that ends first is simply waited for); its output follows on ours.
ProcessResult RunUntilTerminated(const StatusCase& c, const std::string& bundle, long long limit,
                                 const std::vector<std::string>& environment) {
    TempDir dir;
    const std::string out = dir.path + "/out", err = dir.path + "/err";
    std::string command;
    for (const std::string& a : Limited(limit, {MORVANE_EXE, "--headless", "--size", "64x48", bundle}))
        command += Quoted(a) + " ";
    command += "> " + Quoted(out) + " 2> " + Quoted(err) + " & p=$!; " +
               WaitForStopHandlers(*c.waitFor ? "grep -qF " + Quoted(c.waitFor) + " " + Quoted(out) + " " +
                                                    Quoted(err)
                                              : std::string()) +
               "kill -TERM $p 2>/dev/null; wait $p; s=$?; cat " + Quoted(out) + "; cat " + Quoted(err) +
               " >&2; exit $s";
    return RunProgram({"/bin/sh", "-c", command}, kHangGuardSeconds, environment);
}

// The limit at which the program starts but its script task cannot, found by
// bisection between one too small for anything and one at which the run is
// sound; 0 when no such limit turned up.
long long LimitWhereTheTaskCannotStart(const StatusCase& c, const Host& host, const std::string& bundle) {
    const std::vector<std::string> environment = Join(host.environment, kSteadyFootprint);
    long long low = 0, high = kModestLimit;  // low: too small; high: the run is sound
    while (high - low > 1000000) {
        const long long mid = low + (high - low) / 2;
        const ProcessResult r =
            RunProgram(Limited(mid, UntilDone(host, bundle)), kHangGuardSeconds, environment);
        if (r.status == 3 && r.err.find("cannot start") != std::string::npos) return mid;
        (r.status == 0 ? high : low) = mid;
    }
    return 0;
}

void Expect(const ProcessResult& r, const StatusCase& c, const char* how) {
    EXPECT_FALSE(r.timedOut) << c.name << ", " << how;
    EXPECT_EQ(r.status, c.status) << c.name << ", " << how << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.name << ", " << how;
    EXPECT_EQ(r.err, c.err) << c.name << ", " << how;
}

class ExitStatus : public testing::TestWithParam<bool> {};

TEST_P(ExitStatus, OfEachRunSaysHowItsScriptFared) {
    Host host{GetParam(), {}};
    std::unique_ptr<XServer> server;
    if (host.window) {
        server = std::make_unique<XServer>();
        if (server->display.empty()) GTEST_SKIP() << "Xvfb did not start";
        host.environment = {"DISPLAY=" + server->display};
    }
    for (const StatusCase& c : kCases) {
        if (c.cannotStart && kSanitized) continue;
        TestBundle b({{"script.txt", c.script}});
        long long limit = kSanitized ? 0 : kModestLimit;
        std::vector<std::string> environment = host.environment;
        if (c.cannotStart) {
            limit = LimitWhereTheTaskCannotStart(c, host, b.bundlePath);
            ASSERT_GT(limit, 0) << "no address-space limit lets the program start but not its script task";
            RecordProperty("limit_where_the_task_cannot_start", std::to_string(limit));
            environment = Join(environment, kSteadyFootprint);
        }
        std::vector<std::string> argv = UntilDone(host, b.bundlePath);
        const std::string grab = b.root.path + "/grab.png";
        if (c.status == 0 && !host.window) argv.insert(argv.end() - 1, {"--grab", grab});
        Expect(RunProgram(Limited(limit, argv), kHangGuardSeconds, environment), c, "until done");
        Frame f;
        if (c.status == 0 && !host.window) {  // the script ran (an exit too writes the grab first)
            ASSERT_TRUE(ReadImageFile(grab, &f)) << c.name;
            EXPECT_TRUE(PixelNear(f, 32, 24, {0, 255, 0, 255})) << c.name;
        }
        if (!host.window) Expect(RunUntilTerminated(c, b.bundlePath, limit, environment), c, "until SIGTERM");
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExitStatus, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Window" : "Headless");
                         });

}  // namespace

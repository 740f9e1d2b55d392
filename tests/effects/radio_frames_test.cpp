// Bakes across frames and their bounds: the scene goes on drawing while the
// commands after "calc" wait, the progress lines on standard error and on a
// terminal, a signal ending any bake within a second of its CPU time at every
// stage, bakes beyond the memory bound refused before anything is allocated
// and those accepted staying within it, and a lightmap too small for its
// triangles grown to hold them.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/bake_bundle.h"
#include "effects/grid_mesh.h"
#include "effects/radio.h"
#include "engine/engine.h"
#include "resources/image.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using namespace effectstest;

// ---- bakes across frames ----

// A bake of 512 triangles at depth 4 spans many frames: they go on drawing the
// scene from its own camera (the floor black until its lightmap is baked),
// and the command after "calc" waits until the bake has ended.
TEST(RadioFrames, FramesGoOnWhileTheCommandsAfterCalcWait) {
    Bake b(GridObj(-8, -8, 0, 1, 1, 16, true));
    b.bundle.Write(
        "script.txt",
        "scene color(0.2, 0.2, 0.2);\nscene position(0, 40, 0);\nscene rotation(-90, 0, 0);\n"
        "f = load(\"floor\");\nobject f diffuse(1, 1, 1);\nobject f lighted(1);\nobject f active(1);\n"
        "new cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\nradio polydiv(4);\nradio calc;\n"
        "scene color(1, 0, 0);\ndelete cRadio;\n");
    HeadlessEngine h(b.bundle, 160, 120);
    cEngine* e = h.engine;
    int drawnWhileBaking = 0;
    bool baked = false;
    HangGuard guard("the bake's script and its frames");
    while (!e->ScriptDone() && !guard.Passed()) {
        h.MakeCurrent();
        const int drawn = e->RenderFrame();
        if (!e->radio || !e->radio->Baking()) continue;
        baked = true;
        EXPECT_FLOAT_EQ(e->clearColor[0], 0.2f) << "a command after calc ran during the bake";
        if (drawn <= 0) continue;
        const Frame f = h.Read();
        const auto sky = f.At(150, 5), floor = f.At(80, 60);
        ASSERT_TRUE(std::abs(sky[0] - 51) <= 2 && std::abs(sky[2] - 51) <= 2 && floor[0] <= 2 &&
                    floor[2] <= 2)
            << "frame " << drawnWhileBaking << ": sky " << int(sky[0]) << ", floor " << int(floor[0])
            << "; written to " << SaveFrame(f, FailureImagePath());
        drawnWhileBaking++;
    }
    ASSERT_TRUE(e->ScriptDone());
    EXPECT_TRUE(baked);
    EXPECT_GE(drawnWhileBaking, 2);
    EXPECT_FLOAT_EQ(e->clearColor[0], 1.0f);
    h.Frames(1);
    EXPECT_GE(h.Read().At(80, 60)[1], 200);  // the baked floor, lit
}

// With the engine's clock running 150 ms a slice, a bake longer than a second
// reports on standard error once the second has passed, then at each tenth.
// Slices of 1 ms of real time: the bake takes enough views that even a fast
// machine needs many of them.
TEST(RadioFrames, ProgressByTenthsOnStandardError) {
    Bake b;
    b.Run(
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nnew cRadiosity;\n"
        "radio lmsize(64);\nradio scrsize(32);\nradio polydiv(4);\n");
    cEngine* e = b.h->engine;
    cRadio* r = e->radio;
    ASSERT_NE(r, nullptr);
    static int64_t clock = 0;
    clock = e->ReadClock();
    e->clockFn = [] { return clock += 150; };
    b.h->MakeCurrent();
    testing::internal::CaptureStderr();
    r->Calc();
    int slices = 0;
    while (r->Baking() && slices < 100000) {
        r->Step(1);
        slices++;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    e->clockFn = nullptr;
    ASSERT_FALSE(r->Baking());
    EXPECT_GT(slices, 10);
    std::vector<int> percents;
    for (size_t at = 0, next; at < err.size(); at = next + 1) {
        next = err.find('\n', at);
        ASSERT_NE(next, std::string::npos) << err;
        const std::string line = err.substr(at, next - at);
        int percent = -1, total = 0, rate = -1, left = -1;
        char tail[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "radio: %d%% of %d samples, %d samples/s, %d s %4s", &percent,
                              &total, &rate, &left, tail),
                  5)
            << line;
        EXPECT_EQ(total, 32 * 255) << line;
        EXPECT_STREQ(tail, "left") << line;
        if (!percents.empty()) {
            EXPECT_GT(percent / 10, percents.back() / 10) << err;
        }
        percents.push_back(percent);
    }
    ASSERT_GE(percents.size(), 2u) << err;
    EXPECT_LE(percents.size(), 11u) << err;
    EXPECT_EQ(percents.back(), 100);
}

// A SIGTERM or SIGINT during the bake of a 20,000-triangle grid, sent once it
// reports its progress, ends the program within a second of its own work
// (its CPU time, the driver drawing on the one thread) with status 0; the
// bake cut short writes nothing and the commands after it never run.
TEST(RadioFrames, SignalEndsALongBakeWithinASecond) {
    TestBundle bundle{
        {"grid.obj", effectstest::GridObj(101, 0.5f)},
        {"script.txt",
         "g = load(\"grid\");\nobject g lighted(1);\nobject g active(1);\nnew cRadiosity;\n"
         "radio lmsize(512);\nradio polydiv(2);\nradio calc;\nscene deskop;\ndelete cRadio;\n"}};
    for (const int signal : {SIGTERM, SIGINT}) {
        const ProcessResult r = RunExecutableUntilCue(
            {"--headless", "--size", "160x120", "--until-done", "--frames", "100000000", bundle.bundlePath},
            "radio: ", [signal](int pid) { kill(pid, signal); }, kHangGuardSeconds, {kDrawOnOneThread});
        ASSERT_FALSE(r.timedOut) << "signal " << signal << ": no progress, or no stop";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_GE(r.stopCpuSeconds, 0.0);
        EXPECT_LT(r.stopCpuSeconds, 1.0) << "signal " << signal;
        std::printf("signal %d: stopped after %.3f s of CPU time (%.3f s)\n", signal, r.stopCpuSeconds,
                    r.stopSeconds);
        EXPECT_NE(r.err.find("radio: bake stopped at"), std::string::npos) << r.err;
        EXPECT_EQ(bundle.Read("grid_00_lite.tga"), "");
        EXPECT_EQ(bundle.Read("grid.gfx"), "");
        EXPECT_EQ(ReadWholeFile(bundle.root.path + "/desktop.tga"), "");
    }
}

// On a terminal the progress is one line, rewritten in place until the bake
// ends; a stop ends the line before it says so.
TEST(RadioFrames, ProgressOnATerminalRewritesOneLine) {
    TestBundle bundle{{"grid.obj", effectstest::GridObj(101, 0.5f)},
                      {"script.txt",
                       "g = load(\"grid\");\nobject g lighted(1);\nobject g active(1);\nnew cRadiosity;\n"
                       "radio lmsize(512);\nradio polydiv(2);\nradio calc;\ndelete cRadio;\n"}};
    termios raw = {};
    cfmakeraw(&raw);  // bytes as written: no CR added before each LF
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(MORVANE_EXE, MORVANE_EXE, "--headless", "--size", "160x120", "--until-done", "--frames",
              "100000000", bundle.bundlePath.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string text;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at++) n++;
        return n;
    };
    bool signalled = false, hung = false;
    HangGuard guard("the bake on a terminal", kHangGuardSeconds, pid);
    while (!(hung = guard.Passed())) {
        pollfd in = {terminal, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the program has ended
        text.append(buffer, size_t(n));
        if (!signalled && count("\rradio: ") >= 3) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    int status = 0;
    if (!signalled || hung) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(terminal);
    ASSERT_TRUE(signalled) << text;
    ASSERT_FALSE(hung) << "the program did not end after SIGTERM: " << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    const size_t stop = text.find("\nradio: bake stopped at");
    ASSERT_NE(stop, std::string::npos) << text;
    EXPECT_EQ(text.rfind('\n', stop - 1), std::string::npos)
        << "the progress took more than one line: " << text;
    EXPECT_EQ(text.find("\rradio: "), 0u) << text;
}

// The largest bakes the bound takes, on the tour's court, each stopped once a
// stage is under way: the set-up (weighing the views' pixels, zeroing the
// lightmap), the gathering, and the finish (the lightmap drawn and uploaded
// after the last sample). A SIGTERM or SIGINT ends the program within a
// second of its CPU time (the driver drawing on the one thread), with status
// 0, the stop's line and nothing written. Under the sanitizers the sizes are
// smaller (see kSanitized).
TEST(RadioFrames, LargestBakesStopWithinASecondAtEveryStage) {
    enum Cue { kProgress, kGrown, kAllSamples };
    struct Stage {
        const char* name;
        const char* sizes;
        const char* sanitizedSizes;  // null: the same
        bool lambert;
        Cue cue;
        int grownMb;  // kGrown: growth since the frame grabbed before the bake
        int signal;
        const char* stoppedAt;  // the stop line's share; null for any below 100%
    };
    const Stage stages[] = {
        // 240 million weights: the set-up takes seconds, its first progress line among them.
        {"set-up: weights of views of 15500", "radio scrsize(15500);\n", "radio scrsize(5500);\n", true,
         kProgress, 0, SIGTERM, "0%"},
        // The report's views of 8000 (256 MB of weights) and the lightmap of
        // 16384 (805 MB zeroed), while the program grows.
        {"set-up: weights of views of 8000", "radio scrsize(8000);\n", nullptr, true, kGrown, 64, SIGINT,
         "0%"},
        {"set-up: a lightmap of 16384", "radio lmsize(16384);\n", "radio lmsize(8192);\n", true, kGrown, 48,
         SIGTERM, "0%"},
        // Views drawn in bands of a million pixels, each band a piece whatever
        // the view's size; their weights (the baker's own: no image) are made
        // before the first progress line, which larger views' are not.
        {"gathering: views of 4096 in bands", "radio scrsize(4096);\n", "radio scrsize(2048);\n", false,
         kProgress, 0, SIGINT, nullptr},
        // The lightmap of 16384 drawn in bands and uploaded, once every sample is taken.
        {"finish: a lightmap of 16384", "radio lmsize(16384);\n", "radio lmsize(8192);\n", true, kAllSamples,
         0, SIGTERM, "100%"},
    };
    for (const Stage& stage : stages) {
        Court court(stage.lambert);
        const char* sizes =
            effectstest::kSanitized && stage.sanitizedSizes ? stage.sanitizedSizes : stage.sizes;
        court.Script(sizes, "scene deskop;\n");
        const std::string marker = court.bundle.root.path + "/desktop.tga";
        long before = -1;  // resident KB once the frame before the bake is grabbed
        const ProcessCondition reached = [&](int pid, const std::string& err) {
            switch (stage.cue) {
                case kProgress: return err.find(" samples, ") != std::string::npos;
                case kAllSamples: return err.find("radio: 100%") != std::string::npos;
                case kGrown:
                    if (before < 0 && access(marker.c_str(), F_OK) == 0)
                        before = ProcessStatusKb(pid, "VmRSS");
                    return before >= 0 && ProcessStatusKb(pid, "VmRSS") >= before + stage.grownMb * 1024L;
            }
            return false;
        };
        const ProcessResult r = RunExecutableWhen(
            court.Args(), reached, [&](int pid) { kill(pid, stage.signal); }, kHangGuardSeconds,
            {kDrawOnOneThread});
        if (r.timedOut || r.stopCpuSeconds < 0) {
            ADD_FAILURE() << stage.name
                          << ": the stage was not reached, or the program did not end: " << r.err;
            continue;
        }
        std::printf("%s (%.*s): ended after %.3f s of CPU time (%.3f s)\n", stage.name,
                    int(std::strlen(sizes)) - 1, sizes, r.stopCpuSeconds, r.stopSeconds);
        EXPECT_LT(r.stopCpuSeconds, 1.0) << stage.name;
        EXPECT_EQ(r.status, 0) << stage.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << stage.name;
        const std::string stopped = "radio: bake stopped at ";
        const size_t at = r.err.find(stopped);
        if (at == std::string::npos) {
            ADD_FAILURE() << stage.name << ": no stop line: " << r.err;
            continue;
        }
        const size_t from = at + stopped.size();
        const std::string share = r.err.substr(from, r.err.find(',', from) - from);
        if (stage.stoppedAt)
            EXPECT_EQ(share, stage.stoppedAt) << stage.name;
        else
            EXPECT_NE(share, "100%") << stage.name;
        EXPECT_EQ(court.bundle.Read("court_00_lite.tga"), "") << stage.name;
        EXPECT_EQ(court.bundle.Read("court.gfx"), "") << stage.name;
    }
}

// A second bake whose views differ a thousandfold in cost, in this order: an
// open patch far off (722 triangles) whose views see only the sky; a patch
// of 722 triangles facing down onto a flat floor baked before, loaded four
// times from heavy.gfx with its coordinates and lightmap (159,048 triangles
// in all; once under the sanitizers, whose allocator makes each view cost
// ten times more), so that each of the patch's views draws the floors
// through their lightmap coordinates; then the floors, whose views see the
// sky and the patch. The cheap views teach the baker that views cost little
// just before the costly ones come. A frame of the scene is drawn before the
// bake, as a user's run draws many: the driver has made its programs for the
// floors.
struct SecondBake {
    static constexpr int kFloors = effectstest::kSanitized ? 1 : 4;
    TestBundle bundle;
    std::string heavy;  // heavy.gfx as written
    SecondBake() {
        bundle.Write("open.obj", GridObj(100, -5, 0, 0.5f, 0.5f, 19, true));
        bundle.Write("viewer.obj", GridObj(3, -12, 3, 0.5f, 0.5f, 19, false));
        cObject floor(nullptr);
        effectstest::BuildGrid(floor, 142, 0.1f);
        cFaceGroup& g = floor.meshes[0].groups[0];
        g.lightmapCoords = new int32_t[12 * size_t(g.faceCount)];
        PackLightmapTriangles(g.faceCount, 512, g.lightmapCoords);
        std::string path = bundle.resourceDir + "heavy.gfx";
        EXPECT_EQ(floor.SaveGfx(path.data(), 0), 1);
        heavy = bundle.Read("heavy.gfx");
        std::vector<uint8_t> grey(8 * 8 * 3, 128);
        EXPECT_EQ(WriteTga((bundle.resourceDir + "heavy_00_lite.tga").c_str(), 8, 8, 24, grey.data()), 1);
    }
    // The script up to "calc", then `then`: the engine draws no frame while
    // the models load, then one of the whole scene.
    void Script(const std::string& then) const {
        const std::string lit = "object o lighted(1);\nobject o active(1);\n";
        std::string script = "scene stop;\nscene color(0.4, 0.5, 0.6);\n";
        script += "o = load(\"open\");\n" + lit + "o = load(\"viewer\");\n" + lit;
        script +=
            "for (k = 0; k < " + std::to_string(kFloors) + "; k++) {\n  o = load(\"heavy\");\n" + lit + "}\n";
        script += "new cRadiosity;\nradio lmsize(512);\nradio scrsize(16);\n";
        bundle.Write("script.txt", script + "scene start;\ns = status keystate(0);\n" + then);
    }
};

// The CPU time of the calling thread, in seconds.
double ThreadCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sets an environment variable for the life of the value, then puts it back.
struct ScopedEnvironment {
    std::string name, old;
    bool had;
    ScopedEnvironment(const char* n, const char* value) : name(n), had(getenv(n) != nullptr) {
        if (had) old = getenv(n);
        setenv(n, value, 1);
    }
    ~ScopedEnvironment() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Every slice of that bake ends within a second, the stop's promise, however
// the views' costs change from one to the next: the views a slice batches
// for its time (after the cheap ones, hundreds) stop being drawn once the
// time is spent, and those left wait for the next slice. Measured on this
// thread's CPU clock, the driver drawing on it (no worker threads), over the
// slices until 100 of the patch's views are taken (20 under the sanitizers).
TEST(RadioFrames, EverySliceOfASecondBakeEndsWithinASecond) {
    const ScopedEnvironment oneThread("LP_NUM_THREADS", "0");
    SecondBake bake;
    bake.Script("");
    HeadlessEngine h(bake.bundle, 160, 120);
    cEngine* e = h.engine;
    HangGuard guard("the bake's script");
    while (!e->ScriptDone() && !guard.Passed()) h.Frames(1);
    ASSERT_TRUE(e->ScriptDone());
    cRadio* r = e->radio;
    ASSERT_NE(r, nullptr);
    h.MakeCurrent();
    r->Calc();
    ASSERT_TRUE(r->Baking());
    ASSERT_EQ(r->pending.size(), size_t(2 + SecondBake::kFloors));
    const cRadio::Pending& viewer = r->pending[1];
    ASSERT_EQ(viewer.sampleTotal, 3 * 722);
    for (size_t k = 2; k < r->pending.size(); k++) {
        const cFaceGroup& floor = e->objects[r->pending[k].object]->meshes[0].groups[0];
        ASSERT_EQ(floor.faceCount, 39762);
        ASSERT_NE(floor.lightmapCoords, nullptr) << "a floor is not drawn through its lightmap coordinates";
    }
    double longest = 0;
    int slices = 0;
    const size_t views = effectstest::kSanitized ? 20 : 100;
    while (r->Baking() && viewer.samples.size() < 3 * views) {
        const double before = ThreadCpuSeconds();
        r->Step(kBakeSliceMs);
        longest = std::max(longest, ThreadCpuSeconds() - before);
        slices++;
    }
    std::printf("%d slices, the longest %.3f s of CPU time\n", slices, longest);
    ASSERT_TRUE(r->Baking());
    EXPECT_LT(longest, 1.0);
}

// That bake run by the program with `signal` sent once it has worked three
// seconds of its CPU time (the driver drawing on the one thread) past the
// marker the script writes just before its "calc": well within the patch's
// costly views, however busy the machine. The program ends within a second
// of its CPU time, with status 0, the stop's line, and nothing written. The
// engine draws no frame during the bake ("scene stop"; the bake gathers all
// the same), so that only the bake's slices stand between the signal and the end.
void ExpectASignalToEndTheSecondBake(int signal) {
    SecondBake bake;
    bake.Script("scene deskop;\nscene stop;\nradio calc;\ndelete cRadio;\n");
    const std::string marker = bake.bundle.root.path + "/desktop.tga";
    double marked = -1;  // the program's CPU seconds when the marker was seen
    const ProcessCondition intoTheCostlyViews = [&](int pid, const std::string&) {
        const double now = ProcessCpuSeconds(pid);
        if (marked < 0 && access(marker.c_str(), F_OK) == 0) marked = now;
        return marked >= 0 && now - marked >= 3.0;
    };
    const ProcessResult r = RunExecutableWhen(
        {"--headless", "--size", "160x120", "--until-done", "--frames", "100000000", bake.bundle.bundlePath},
        intoTheCostlyViews, [signal](int pid) { kill(pid, signal); }, kHangGuardSeconds, {kDrawOnOneThread});
    ASSERT_FALSE(r.timedOut) << "no bake, or no stop: " << r.err;
    ASSERT_GE(r.stopCpuSeconds, 0.0) << "the bake ended before the signal: " << r.err;
    std::printf("signal %d: ended after %.3f s of CPU time (%.3f s)\n", signal, r.stopCpuSeconds,
                r.stopSeconds);
    EXPECT_LT(r.stopCpuSeconds, 1.0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("radio: bake stopped at"), std::string::npos) << r.err;
    EXPECT_EQ(bake.bundle.Read("heavy.gfx"), bake.heavy);
    for (const char* name : {"open.gfx", "viewer.gfx", "open_00_lite.tga", "viewer_00_lite.tga"})
        EXPECT_EQ(bake.bundle.Read(name), "") << name;
}

TEST(RadioFrames, SignalDuringASecondBakeEndsItWithinASecond) { ExpectASignalToEndTheSecondBake(SIGTERM); }

// The same with a busy loop on every core (run with no other test beside it).
TEST(RadioFrames, SignalDuringASecondBakeEndsItWithinASecondWithEveryCoreBusy) {
    BusyCores busy;
    ExpectASignalToEndTheSecondBake(SIGINT);
}

// ---- bounds ----

// Bakes whose buffers would pass the bound are refused with one line before
// anything is allocated, and the script goes on: its next bake is made.
TEST(RadioBounds, BakeBeyondTheBoundIsRefusedAndTheScriptGoesOn) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 0 -1\nf 1 2 3\n";
    struct Case {
        const char* name;
        std::string script;
        bool lambert = false;  // views weighted by the generator's image
    };
    const Case cases[] = {
        {"20 meshes at lmsize 8192",
         "for (k = 0; k < 20; k++) {\n  o = load(\"tri\");\n  object o lighted(1);\n  object o "
         "active(1);\n}\n"
         "new cRadiosity;\nradio lmsize(8192);\nradio calc;\nradio lmsize(16);\nradio scrsize(8);\n"
         "radio calc;\ndelete cRadio;\n"},
        // Views are drawn in bands; each lightmap takes 805 MB.
        {"views and lightmaps of 16384 on two meshes",
         "for (k = 0; k < 2; k++) {\n  o = load(\"tri\");\n  object o lighted(1);\n  object o "
         "active(1);\n}\nnew cRadiosity;\n"
         "radio scrsize(16384);\nradio lmsize(16384);\nradio calc;\nradio lmsize(16);\nradio scrsize(8);\n"
         "radio calc;\ndelete cRadio;\n"},
        // The weights of a view take 977 MB.
        {"weighted views of 16000",
         "o = load(\"tri\");\nobject o lighted(1);\nobject o active(1);\nnew cRadiosity;\n"
         "radio scrsize(16000);\nradio calc;\nradio lmsize(16);\nradio scrsize(8);\n"
         "radio calc;\ndelete cRadio;\n",
         true},
    };
    for (const Case& c : cases) {
        Bake b(tri);
        b.bundle.Write("tri.obj", tri);
        if (c.lambert) WriteLambert(b.bundle);
        testing::internal::CaptureStderr();
        b.Run(c.script);
        const std::string err = testing::internal::GetCapturedStderr();
        size_t refused = 0;
        for (size_t at = 0; (at = err.find("radio: bake refused", at)) != std::string::npos; at++) refused++;
        EXPECT_EQ(refused, 1u) << c.name << ": " << err;
        ASSERT_TRUE(b.Load("tri")) << c.name;
        EXPECT_EQ(b.map.side, 16) << c.name;
    }
}

// An accepted bake stays within the bound over the same run without it: the
// tour's court with a lightmap of 7900 (which the old count accepted and which
// took 1.6 GB more) and of 16384 (the largest the bound takes: 805 MB of
// lightmap alone) bakes to its end under an address-space limit of that run's
// peak plus the bound, and then shows the court as a lightmap of 256 does
// (where memory ran out, the driver had left the court white). Every run has
// one heap for all threads (MALLOC_ARENA_MAX=1): the heaps that threads make
// for themselves reserve 64 MB of address space each, as many as they happen
// to need.
TEST(RadioBounds, AcceptedBakesStayWithinTheBoundOverTheirRun) {
    if (effectstest::kSanitized) GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/prlimit";
    const std::vector<std::string> environment = {"MALLOC_ARENA_MAX=1"};
    const std::string view = "scene position(0, 14, -30);\nscene rotation(-25, 0, 0);\n";
    Frame shown;
    {
        Court court(true);
        court.Script("radio lmsize(256);\n", "", true, view);
        const std::string grab = court.bundle.root.path + "/shown.png";
        const ProcessResult r = RunExecutable(court.Args(grab), kHangGuardSeconds, environment);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(ReadImageFile(grab, &shown));
    }
    struct Row {
        int side;
        bool save;  // the finish writes the lightmap (805 MB for the largest: not written)
    };
    for (const Row& row : {Row{7900, true}, Row{16384, false}}) {
        Court court(true);
        const std::string sizes =
            "radio lmsize(" + std::to_string(row.side) + ");\n" + (row.save ? "" : "radio savemode(0);\n");
        court.Script(sizes, "", false);
        long peak = 0;
        const ProcessResult without = RunExecutableWhen(
            court.Args(),
            [&](int pid, const std::string&) {
                peak = std::max(peak, ProcessStatusKb(pid, "VmPeak"));
                return false;
            },
            nullptr, kHangGuardSeconds, environment);
        ASSERT_EQ(without.status, 0) << without.err;
        ASSERT_GT(peak, 0);
        court.Script(sizes, "", true, view);
        std::vector<std::string> argv = {
            "/usr/bin/prlimit", "--as=" + std::to_string(peak * 1024LL + (long long)kBakeMemoryBound), "--",
            MORVANE_EXE};
        const std::string grab = court.bundle.root.path + "/shown.png";
        for (const std::string& a : court.Args(grab)) argv.push_back(a);
        const ProcessResult r = RunProgram(argv, kHangGuardSeconds, environment);
        EXPECT_EQ(r.status, 0) << "lightmap of " << row.side << ": " << r.err;
        // The progress shows once the bake has taken a second of the wall
        // clock (a fast machine may bake in less): then it reaches 100%.
        EXPECT_TRUE(r.err.empty() || r.err.find("radio: 100%") != std::string::npos)
            << "lightmap of " << row.side << ": " << r.err;
        for (size_t at = 0, next; at < r.err.size(); at = next + 1) {
            next = r.err.find('\n', at);
            if (next == std::string::npos) next = r.err.size();
            const std::string line = r.err.substr(at, next - at);
            EXPECT_TRUE(line.compare(0, 7, "radio: ") == 0 && line.find(" samples, ") != std::string::npos)
                << "lightmap of " << row.side << ": " << line;
        }
        Frame frame;
        ASSERT_TRUE(ReadImageFile(grab, &frame)) << row.side;
        ASSERT_EQ(frame.rgba.size(), shown.rgba.size());
        double off = 0;
        for (size_t i = 0; i < frame.rgba.size(); i++)
            off += std::abs(int(frame.rgba[i]) - int(shown.rgba[i]));
        off /= double(frame.rgba.size());
        std::printf("lightmap of %d: the court shown %.2f levels off\n", row.side, off);
        EXPECT_LT(off, 3.0) << "lightmap of " << row.side << ": written to "
                            << SaveFrame(frame, FailureImagePath());
        if (!row.save) continue;
        Lightmap map;
        ASSERT_TRUE(map.Read(court.bundle.resourceDir + "court_00_lite.tga")) << row.side;
        EXPECT_EQ(map.side, row.side);
        size_t lit = 0;
        for (size_t k = 18; k < map.bytes.size(); k += 4099) lit += map.bytes[k] != 0;
        EXPECT_GT(lit, 1000u);
    }
}

// A group whose triangles cannot all get a cell gets the smallest larger
// power-of-two lightmap that holds them, and every triangle is baked.
TEST(RadioBounds, SmallLightmapGrowsToHoldItsTriangles) {
    Bake b(GridObj(-5, -5, 0, 1, 1, 10, true));
    b.Run(BakeScript("radio lmsize(8);\n"));
    ASSERT_TRUE(b.Load());
    const int side = b.map.side;
    EXPECT_EQ(side, LightmapSideFor(200, 8, 1 << 14));
    EXPECT_EQ(side, 16);
    // Cells of 2 texels: every texel a triangle's layout covers carries its light.
    const std::vector<Corner> raw = Packed(200, side, false);
    int covered = 0;
    for (int t = 0; t < 200; t++) {
        const Corner* k = &raw[size_t(3 * t)];
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const double px = x + 0.5, py = y + 0.5;
                double e[3];
                for (int i = 0; i < 3; i++) {
                    const Corner &a = k[i], &c = k[(i + 1) % 3];
                    e[i] = (c.x - a.x) * (py - a.y) - (c.y - a.y) * (px - a.x);
                }
                if (!((e[0] > 0 && e[1] > 0 && e[2] > 0) || (e[0] < 0 && e[1] < 0 && e[2] < 0))) continue;
                covered++;
                ASSERT_EQ(b.map.At(x, y)[0], 204) << "texel (" << x << ", " << y << ") of triangle " << t;
            }
    }
    EXPECT_GE(covered, 100);
}

}  // namespace

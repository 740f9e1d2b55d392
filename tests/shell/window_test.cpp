// The window host under a real X server (Xvfb started by the test): the
// pixel format, the view's key and mouse functions, and the executable's
// window closing (or destroyed by another program) with status 0, also in the
// middle of a long bake.
#include <epoxy/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "effects/bake_bundle.h"
#include "effects/grid_mesh.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/host.h"
#include "shell/view.h"
#include "support/headless.h"
#include "x_server.h"

namespace {

TEST_F(WindowHost, StencilBufferKeysMouseAndFrame) {
    TestBundle b;
    cHostOptions o;
    o.samples = 2;
    o.keepShownFrame = true;
    std::string error;
    cHost* host = OpenGlfwHost(o, &error);
    ASSERT_TRUE(host) << error;
    int w = 0, h = 0;
    host->Size(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    GLint stencil = 0, depth = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_GE(stencil, 8);
    EXPECT_GE(depth, 16);

    cEngine* e = InitOpenGL(host, b.bundlePath.c_str());
    ASSERT_EQ(e, theEngine);
    e->LoadObject("missing");
    EXPECT_TRUE(KeyDown("2"));
    EXPECT_EQ(e->drawPrimitive, 1);
    EXPECT_EQ(e->objects[0]->primitive, 1);
    EXPECT_TRUE(KeyDown("1"));
    EXPECT_EQ(e->drawPrimitive, 4);
    EXPECT_FALSE(KeyDown("x"));

    // "3" and "4" move light 0's GL position only; without a light they do nothing.
    EXPECT_TRUE(KeyDown("3"));
    e->NewLight(-1);
    e->lights[0]->glPosition[0] = 0;
    KeyDown("3");
    KeyDown("3");
    EXPECT_FLOAT_EQ(e->lights[0]->glPosition[0], -200);
    KeyDown("4");
    EXPECT_FLOAT_EQ(e->lights[0]->glPosition[0], -100);

    // Drags only count between a press and a release.
    MouseDragged(5, 6);
    EXPECT_EQ(e->mouseX, 0);
    MouseDown(10.7, 20.2);
    EXPECT_EQ(e->mousePrevX, 10);
    EXPECT_EQ(e->mousePrevY, 20);
    MouseDragged(30.9, 40.1);
    EXPECT_EQ(e->mouseX, 30);
    EXPECT_EQ(e->mouseY, 40);
    MouseUp();
    MouseDragged(50, 60);
    EXPECT_EQ(e->mouseX, 30);

    DrawRect(host, 640, 480);
    EXPECT_EQ(e->viewWidth, 640);
    DrawRect(host, w, h);

    e->showStatistics = 0;
    e->SetClearColor(1, 0, 0, 1);
    for (int i = 0; i < 3; i++) RenderTimer(host);
    Frame f;
    ASSERT_TRUE(host->ReadShownFrame(&f.rgba, &f.width, &f.height));
    EXPECT_TRUE(PixelNear(f, 400, 300, {255, 0, 0, 255}));
    TeardownView(host);
    EXPECT_EQ(theEngine, nullptr);
    CloseHost(host);
}

// The centre pick after the swap of a double-buffered, multisampled window,
// whose back buffer is undefined by then, answers from the kept frame; a
// stopped engine's from the depth that the last frame left.
TEST_F(WindowHost, SelectionPicksTheCubeAtTheViewCentre) {
    TestBundle b;
    cHostOptions o;
    o.samples = 2;
    std::string error;
    cHost* host = OpenGlfwHost(o, &error);
    ASSERT_TRUE(host) << error;
    cEngine* e = InitOpenGL(host, b.bundlePath.c_str());
    ASSERT_TRUE(e);
    int w = 0, h = 0;
    host->Size(&w, &h);
    DrawRect(host, w, h);
    cObject* cube = new cObject(e);
    rendertest::BuildCube(*cube, 1);
    cube->SetPosition(0, 0, 10);
    cube->active = 1;
    e->objects.Put(0, cube);
    for (int i = 0; i < 3; i++) RenderTimer(host);
    EXPECT_EQ(e->AnswerSelection(), -1) << "the request waits for a frame";
    RenderTimer(host);
    e->SetCamera(100, 200, 20);  // a "camera" after that frame
    EXPECT_EQ(e->AnswerSelection(), 0);
    e->SetCamera(1, 8000, 60);
    cube->SetPosition(6, 0, 10);
    e->RequestPick();
    for (int i = 0; i < 3; i++) RenderTimer(host);
    EXPECT_EQ(e->AnswerSelection(), -1);
    // A stopped engine answers from the last frame drawn, read after its swap.
    cube->SetPosition(0, 0, 10);
    for (int i = 0; i < 3; i++) RenderTimer(host);
    e->Stop();
    EXPECT_EQ(e->AnswerSelection(), 0);
    e->Start();
    TeardownView(host);
    CloseHost(host);
}

struct WindowRun {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
    bool shown = false;          // the window showed the script's green
    bool acted = false;          // act() answered true
    double stopSeconds = -1;     // from act() to the end
    double stopCpuSeconds = -1;  // the same in the program's CPU time
};

// Runs the executable in a window with the arguments, the driver drawing on
// the one thread; once the window shows the script's green (the program is
// in its frame loop), act() is called and the time to the program's end
// measured, on the wall clock and in the program's CPU time.
WindowRun RunInWindowUntilGreen(const std::vector<std::string>& args, const std::function<bool()>& act) {
    WindowRun run;
    TempDir dir;
    const std::string errPath = dir.path + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        // The driver keeps the buffers of a window destroyed under it to the
        // end (leaks that the sanitizer build suppresses): its list of them
        // is not the program's output.
        if (const char* lsan = getenv("LSAN_OPTIONS"))
            setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 1);
        dup2(err, 2);
        putenv(const_cast<char*>(kDrawOnOneThread.c_str()));
        std::vector<char*> argv = {const_cast<char*>(MORVANE_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(MORVANE_EXE, argv.data());
        _exit(127);
    }
    auto ended = [pid] {  // without reaping it
        siginfo_t info = {};
        return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
    };
    RepeatWithHangGuard([&] { return run.shown || ended(); },
                        [&] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            run.shown = WindowCentreNamed("Morvane") == 0x00FF00;
                        },
                        "the window's wait for the script's colour", kHangGuardSeconds, pid);
    const auto actedAt = std::chrono::steady_clock::now();
    const double cpuAtAct = ProcessCpuSeconds(pid);
    run.acted = run.shown && act();
    if (!run.acted) kill(pid, SIGKILL);
    int status = 0;
    rusage usage = {};
    if (WaitWithHangGuard(pid, "the program in a window after the act", &status, &usage) && run.acted) {
        run.stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - actedAt).count();
        if (cpuAtAct >= 0) run.stopCpuSeconds = CpuSeconds(usage) - cpuAtAct;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadWholeFile(errPath);
    return run;
}

// A window manager's close and a window destroyed by another program (as
// `xdotool windowclose` does) end the run alike: the orderly teardown within a
// second of the program's CPU time, status 0, at most one line on standard
// error; a window destroyed
// still leaves the grab of the last frame it showed.
TEST_F(WindowHost, ExecutableRendersAndClosesWithStatusZero) {
    TestBundle b{{"script.txt", "scene color(0, 1, 0);"}};
    const std::string grab = b.root.path + "/grab.png";
    struct Way {
        const char* name;
        bool (*act)(const char*);
        std::vector<std::string> args;
    };
    const Way ways[] = {
        {"close", CloseWindowNamed, {b.bundlePath}},
        {"destroyed by another program",
         DestroyWindowNamed,
         {"--size", "160x120", "--grab", grab, b.bundlePath}},
    };
    for (const Way& way : ways) {
        const WindowRun r = RunInWindowUntilGreen(way.args, [&] { return way.act("Morvane"); });
        ASSERT_TRUE(r.shown) << way.name << ": the window did not show the script's colour";
        ASSERT_TRUE(r.acted) << way.name << ": no window named Morvane";
        ASSERT_GE(r.stopCpuSeconds, 0) << way.name << ": the process did not end";
        EXPECT_EQ(r.status, 0) << way.name << "\n" << r.err;
        EXPECT_LT(r.stopCpuSeconds, 1.0) << way.name;
        EXPECT_TRUE(r.err.empty() || r.err.find('\n') == r.err.size() - 1) << way.name << ": " << r.err;
        std::printf("%s: ended after %.3f s of CPU time (%.3f s)\n", way.name, r.stopCpuSeconds,
                    r.stopSeconds);
    }
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    EXPECT_EQ(f.width, 160);
    EXPECT_TRUE(PixelNear(f, 80, 60, {0, 255, 0, 255}));
}

// In a window as headless, the script's exit with a grab writes the frame of
// the commands it posted before it, then ends with status 0.
TEST_F(WindowHost, ExitWritesTheGrabFirst) {
    TestBundle b{{"script.txt", "scene color(0, 1, 0);\nexit;\nscene color(1, 0, 0);\n"}};
    const std::string grab = b.root.path + "/grab.png";
    const ProcessResult r = RunExecutable({"--grab", grab, b.bundlePath});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    EXPECT_TRUE(PixelNear(f, f.width / 2, f.height / 2, {0, 255, 0, 255}));
}

// A close or a SIGTERM during the bake of a 20,000-triangle grid, and during
// the set-up of the largest views the bound takes on the tour's court (the
// weights of 240 million pixels; 30 million under the sanitizers, which take
// most of a second to free a gigabyte), sent once the bake reports its
// progress (the window is live between its slices): the program ends within a
// second of its CPU time (the driver drawing on the one thread) with status
// 0, and the bake cut short writes nothing.
TEST_F(WindowHost, CloseOrSignalEndsALongBakeWithinASecond) {
    TestBundle grid{{"grid.obj", effectstest::GridObj(101, 0.5f)},
                    {"script.txt",
                     "g = load(\"grid\");\nobject g lighted(1);\nobject g active(1);\nnew cRadiosity;\n"
                     "radio lmsize(512);\nradio polydiv(2);\nradio calc;\ndelete cRadio;\n"}};
    effectstest::Court court(true);
    court.Script(effectstest::kSanitized ? "radio scrsize(5500);\n" : "radio scrsize(15500);\n");
    struct Bake {
        const TestBundle& bundle;
        const char* name;  // of the model
    };
    struct Way {
        const char* name;
        std::function<void(int)> act;
    };
    const Way ways[] = {
        {"close", [](int) { EXPECT_TRUE(CloseWindowNamed("Morvane")) << "no window named Morvane"; }},
        {"SIGTERM", [](int pid) { kill(pid, SIGTERM); }},
    };
    for (const Bake& bake : {Bake{grid, "grid"}, Bake{court.bundle, "court"}})
        for (const Way& way : ways) {
            const ProcessResult r = RunExecutableUntilCue({bake.bundle.bundlePath}, "radio: ", way.act,
                                                          kHangGuardSeconds, {kDrawOnOneThread});
            ASSERT_FALSE(r.timedOut) << bake.name << ", " << way.name
                                     << ": no progress, or no stop: " << r.err;
            EXPECT_EQ(r.status, 0) << way.name << ": " << r.err;
            EXPECT_GE(r.stopCpuSeconds, 0.0) << bake.name << ", " << way.name;
            EXPECT_LT(r.stopCpuSeconds, 1.0) << bake.name << ", " << way.name;
            std::printf("%s, %s: ended after %.3f s of CPU time (%.3f s)\n", bake.name, way.name,
                        r.stopCpuSeconds, r.stopSeconds);
            EXPECT_NE(r.err.find("radio: bake stopped at"), std::string::npos) << r.err;
            EXPECT_EQ(bake.bundle.Read(std::string(bake.name) + "_00_lite.tga"), "") << way.name;
            EXPECT_EQ(bake.bundle.Read(std::string(bake.name) + ".gfx"), "") << way.name;
        }
}

}  // namespace

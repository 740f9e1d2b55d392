// The command line: options, bundle resolution and the headless executable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "shell/host.h"
#include "shell/view.h"
#include "support/headless.h"

namespace {

bool Parse(std::vector<std::string> args, cOptions* o, std::string* error) {
    std::vector<char*> argv = {const_cast<char*>("morvane")};
    for (std::string& a : args) argv.push_back(a.data());
    return ParseOptions(int(argv.size()), argv.data(), o, error);
}

TEST(Options, ParsesEveryForm) {
    cOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, &o, &error));
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.frames, -1);
    EXPECT_FALSE(o.untilDone);
    EXPECT_TRUE(o.grab.empty());
    EXPECT_TRUE(o.bundle.empty());

    cOptions p;
    ASSERT_TRUE(Parse({"--headless", "--size", "320x200", "--frames", "7", "--until-done", "--grab", "x.png",
                       "/some/B.app"},
                      &p, &error))
        << error;
    EXPECT_TRUE(p.headless);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 200);
    EXPECT_EQ(p.frames, 7);
    EXPECT_TRUE(p.untilDone);
    EXPECT_EQ(p.grab, "x.png");
    EXPECT_EQ(p.bundle, "/some/B.app");

    // The largest size, and a count beyond the long range (no practical limit).
    cOptions q;
    ASSERT_TRUE(Parse({"--size", "16384x1", "--frames", "99999999999999999999999"}, &q, &error)) << error;
    EXPECT_EQ(q.width, 16384);
    EXPECT_EQ(q.height, 1);
    EXPECT_GT(q.frames, 1000000000L);
}

TEST(Options, RefusesBadForms) {
    const std::vector<std::vector<std::string>> bad = {
        {"--size"},
        {"--size", "320"},
        {"--size", "0x200"},
        {"--size", "320x-1"},
        {"--size", "axb"},
        {"--size", "32x20x"},
        {"--frames"},
        {"--frames", "-3"},
        {"--frames", "3x"},
        {"--frames", ""},
        {"--grab"},
        {"--bogus"},
        {"one", "two"},
        // Numbers that wrap or carry a sign or space are refused, not read modulo 2^32.
        {"--size", "4294967297x600"},
        {"--size", "800x4294967896"},
        {"--size", "+5x5"},
        {"--size", " 5x5"},
        {"--size", "5x+5"},
        {"--size", "16385x10"},
        {"--frames", "+3"},
        {"--frames", " 3"},
        {""},
    };
    for (const auto& args : bad) {
        cOptions o;
        std::string error;
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_FALSE(Parse(args, &o, &error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

TEST(Options, BundleMustBeADirectoryThatFits) {
    TestBundle b;
    std::string resolved, error;
    ASSERT_TRUE(ResolveBundle(b.bundlePath + "/", &resolved, &error)) << error;
    EXPECT_EQ(resolved, b.bundlePath);  // no trailing '/'
    EXPECT_FALSE(ResolveBundle(b.bundlePath + "/nothing", &resolved, &error));
    EXPECT_NE(error.find("not a directory"), std::string::npos);
    EXPECT_FALSE(ResolveBundle(b.resourceDir + "x", &resolved, &error));
}

TEST(Executable, HeadlessGrabIsOpaqueClearColour) {
    TestBundle b;
    TempDir out;
    std::string png = out.path + "/out.png";
    ProcessResult r = RunExecutable({"--headless", "--frames", "3", "--grab", png, b.bundlePath});
    ASSERT_EQ(r.status, 0) << r.err;
    Frame f;
    ASSERT_TRUE(ReadImageFile(png, &f));
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 600);
    // The statistics text sits at the top left; everything else is the clear colour.
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 0, 255}, 0, {0, 600 - 60, 200, 600}));
    for (int y = 0; y < f.height; y += 7)
        for (int x = 0; x < f.width; x += 7) ASSERT_EQ(f.At(x, y)[3], 255);
}

TEST(Executable, SizeAndTgaGrab) {
    TestBundle b;
    TempDir out;
    std::string tga = out.path + "/out.tga";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "320x200", "--frames", "2", "--grab", tga, b.bundlePath});
    ASSERT_EQ(r.status, 0) << r.err;
    Frame f;
    ASSERT_TRUE(ReadImageFile(tga, &f));
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
    EXPECT_TRUE(PixelNear(f, 300, 10, {0, 0, 0, 255}));
}

TEST(Executable, UntilDoneStopsWithoutAScript) {
    TestBundle b;  // no script.txt: done at once
    ProcessResult r = RunExecutable({"--headless", "--until-done", b.bundlePath}, 30);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Executable, FailuresAnswerNonZeroWithOneLine) {
    TestBundle b;
    std::string longPath = b.root.path;
    while (longPath.size() < 240) longPath += "/deeper-folder-name";
    longPath += ".app";
    std::filesystem::create_directories(longPath + "/Contents/Resources");
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    const Row rows[] = {
        {{"--headless", "--frames", "1", b.root.path + "/missing.app"}, "not a directory"},
        {{"--headless", "--frames", "1", longPath}, "too long"},
        {{"--headless", "--size", "12"}, "--size"},
        {{"--nothing"}, "unknown option"},
    };
    for (const Row& row : rows) {
        ProcessResult r = RunExecutable(row.args, 30);
        EXPECT_NE(r.status, 0) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// Shell text that waits (up to 20 s) until process $p catches SIGINT and
// SIGTERM: a signal sent before the handlers are installed would kill the
// program (SIGTERM) or be ignored, as sh ignores SIGINT for background jobs.
const char* const kWaitForStopHandlers =
    "i=0; while [ $i -lt 400 ]; do "
    "m=$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$p/status 2>/dev/null); "
    "[ -n \"$m\" ] && [ $(( 0x$m & 0x4002 )) -eq $(( 0x4002 )) ] && break; "
    "sleep 0.05; i=$((i + 1)); done; ";

TEST(Executable, SigtermTearsDownAndExitsZero) {
    TestBundle b;
    std::string cmd = std::string(MORVANE_EXE) + " --headless --size 64x64 '" + b.bundlePath + "' & p=$!; " +
                      kWaitForStopHandlers + "kill -TERM $p; wait $p";
    ProcessResult r = RunProgram({"/bin/sh", "-c", cmd}, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    cmd = std::string(MORVANE_EXE) + " --headless --size 64x64 '" + b.bundlePath + "' & p=$!; " +
          kWaitForStopHandlers + "kill -INT $p; wait $p";
    r = RunProgram({"/bin/sh", "-c", cmd}, 30);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

TEST(Executable, UntilDoneRunsTheScriptToItsEndThenGrabs) {
    TestBundle b({{"script.txt", "scene color(1, 0, 0);\nsleep 50;\nscene color(0, 1, 0);\n"}});
    TempDir out;
    std::string png = out.path + "/done.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "64x48", "--until-done", "--grab", png, b.bundlePath}, 60);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.status, 0) << r.err;
    Frame f;
    ASSERT_TRUE(ReadImageFile(png, &f));
    // The last command ran before the run stopped; the grab is opaque even
    // though the script's clear colour has alpha 0.
    EXPECT_TRUE(PixelNear(f, 60, 2, {0, 255, 0, 255}));
}

// With a grab the script's exit first writes the frame of the commands posted
// before it (none after it runs), also when the run would not stop by itself;
// a grab that cannot be written makes it end with 1.
TEST(Executable, ExitWritesTheGrabOfItsCommandsFirst) {
    TestBundle b({{"script.txt", "scene color(0, 1, 0);\nexit;\nscene color(1, 0, 0);\n"}});
    TempDir out;
    const std::string png = out.path + "/exit.png";
    for (bool untilDone : {false, true}) {
        std::vector<std::string> args = {"--headless", "--size", "64x48", "--grab", png, b.bundlePath};
        if (untilDone) args.insert(args.begin(), "--until-done");
        std::remove(png.c_str());
        ProcessResult r = RunExecutable(args, 60);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Frame f;
        ASSERT_TRUE(ReadImageFile(png, &f)) << "until done: " << untilDone;
        EXPECT_TRUE(PixelNear(f, 60, 2, {0, 255, 0, 255}));
    }
    ProcessResult r =
        RunExecutable({"--headless", "--size", "64x48", "--grab", "/dev/full", b.bundlePath}, 60);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("morvane: cannot write the grab /dev/full: "), std::string::npos) << r.err;
}

TEST(Executable, FramesAndUntilDoneWhicheverComesFirst) {
    TestBundle b({{"script.txt", "while (1) sleep 10;\n"}});
    ProcessResult r =
        RunExecutable({"--headless", "--size", "16x16", "--until-done", "--frames", "20", b.bundlePath}, 60);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

TEST(ViewInput, CoordinatesBeyondSixteenBitsAreClampedAndNullEngineIgnored) {
    TestBundle b;
    {
        HeadlessEngine h(b, 16, 16, true);
        MouseDown(1e9, -1e9);
        EXPECT_EQ(theEngine->mousePrevX, 32767);
        EXPECT_EQ(theEngine->mousePrevY, -32768);
        MouseDragged(std::nan(""), 12.9);
        EXPECT_EQ(theEngine->mouseX, 0);
        EXPECT_EQ(theEngine->mouseY, 12);
        MouseUp();
    }
    EXPECT_EQ(theEngine, nullptr);
    // With no engine every input function does nothing.
    EXPECT_TRUE(KeyDown("2"));
    EXPECT_TRUE(KeyDown("3"));
    MouseDown(1, 2);
    MouseDragged(3, 4);
    MouseUp();
    ScrollWheel(1);
}

}  // namespace

namespace {

// Without a pbuffer config the headless host draws into a framebuffer object.
TEST(HeadlessHost, SurfacelessFallbackShowsTheFrame) {
    cHostOptions o;
    o.width = 40;
    o.height = 20;
    o.surfaceless = true;
    std::string error;
    cHost* host = OpenEglHost(o, &error);
    ASSERT_TRUE(host) << error;
    TestBundle b;
    InitOpenGL(host, b.bundlePath.c_str());
    theEngine->showStatistics = 0;
    theEngine->SetClearColor(1, 1, 0, 1);
    for (int i = 0; i < 2; i++) RenderTimer(host);
    Frame f;
    ASSERT_TRUE(host->ReadShownFrame(&f.rgba, &f.width, &f.height));
    EXPECT_EQ(f.width, 40);
    EXPECT_TRUE(AllPixelsNear(f, {255, 255, 0, 255}));
    TeardownView(host);
    CloseHost(host);
}

}  // namespace

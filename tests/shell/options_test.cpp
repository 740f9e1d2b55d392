// The command line: options, bundle resolution and the headless executable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "stop_handlers.h"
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
        {"--grab", ""},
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

// The messages say what was wanted: the sides' limit for a size beyond it
// (however many digits), a file name for an empty grab. --help and -h stop the
// parse, whatever follows.
TEST(Options, MessagesSayWhatIsWantedAndHelpStops) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--size", "20000x20000"}, "--size takes sides of 1 to 16384 pixels, got \"20000x20000\""},
        {{"--size", "16385x10"}, "--size takes sides of 1 to 16384 pixels, got \"16385x10\""},
        {{"--size", "800x4294967896"}, "--size takes sides of 1 to 16384 pixels, got \"800x4294967896\""},
        {{"--size", "0x200"}, "--size takes sides of 1 to 16384 pixels, got \"0x200\""},
        {{"--size", "32x20x"}, "--size wants WxH, got \"32x20x\""},
        {{"--size", "+5x5"}, "--size wants WxH, got \"+5x5\""},
        {{"--grab", ""}, "--grab wants a file name, got \"\""},
    };
    for (const auto& row : bad) {
        cOptions o;
        std::string error;
        EXPECT_FALSE(Parse(row.args, &o, &error)) << row.error;
        EXPECT_EQ(error, row.error);
    }
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"-h"}, {"--headless", "-h", "--bogus"},
                                          {"/some/B.app", "--help", "two"}}) {
        cOptions o;
        std::string error;
        EXPECT_TRUE(Parse(args, &o, &error)) << args[0] << ": " << error;
        EXPECT_TRUE(o.help) << args[0];
    }
    cOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"-x"}, &o, &error));  // any other single dash is a bundle's name
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.bundle, "-x");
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
    ProcessResult r = RunExecutable({"--headless", "--until-done", b.bundlePath});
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
        ProcessResult r = RunExecutable(row.args);
        EXPECT_NE(r.status, 0) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// --help and -h show the usage on standard output and run nothing.
TEST(Executable, HelpShowsTheUsageAndRunsNothing) {
    TempDir none;
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--headless", "--help", none.path + "/missing.app"}}) {
        ProcessResult r = RunExecutable(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_EQ(r.out, Usage()) << args[0];
    }
    EXPECT_EQ(std::string(Usage()).rfind("usage: morvane [--headless] [--size WxH] [--frames N] [--until-done] "
                                         "[--grab FILE] [BUNDLE]\n",
                                         0),
              0u);
}

// A grab that cannot be written is refused before the run starts, with the
// line that a failed grab gives at the end: here the script would never end.
TEST(Executable, GrabThatCannotBeWrittenIsRefusedAtOnce) {
    TestBundle b({{"script.txt", "while (1) sleep 10;\n"}});
    TempDir out;
    ASSERT_EQ(mkdir((out.path + "/folder.png").c_str(), 0755), 0);
    std::FILE* f = std::fopen((out.path + "/plain").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
    ASSERT_EQ(symlink("gone/away.png", (out.path + "/lost.png").c_str()), 0);
    struct Row {
        std::string path;
        const char* reason;
    };
    std::vector<Row> rows = {
        {out.path + "/missing/grab.png", "No such file or directory"},
        {out.path + "/folder.png", "Is a directory"},
        {out.path + "/plain/grab.tga", "Not a directory"},
        {out.path + "/lost.png", "No such file or directory"},
    };
    // A folder that takes no new file, even from root.
    struct stat st;
    if (stat("/sys", &st) == 0 && S_ISDIR(st.st_mode) && access("/sys/grab.png", F_OK) != 0)
        rows.push_back({"/sys/grab.png", nullptr});
    for (const Row& row : rows) {
        ProcessResult r = RunExecutable({"--headless", "--size", "32x24", "--grab", row.path, b.bundlePath});
        ASSERT_FALSE(r.timedOut) << row.path << " was not refused at start";
        EXPECT_EQ(r.status, 1) << row.path;
        const std::string said = "morvane: cannot write the grab " + row.path + ": ";
        EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        if (row.reason) {
            EXPECT_EQ(r.err, said + row.reason + "\n");
        }
    }
    struct stat lost;
    EXPECT_TRUE(lstat((out.path + "/lost.png").c_str(), &lost) == 0 && S_ISLNK(lost.st_mode));
}

// The grab keeps what is at its name: a link, also one that leads to nothing
// yet, stays a link and the file it leads to is made or replaced; a replaced
// file keeps its permissions.
TEST(Executable, GrabKeepsLinksAndPermissions) {
    TestBundle b({{"script.txt", "scene color(0, 1, 0);\n"}});
    TempDir out;
    ASSERT_EQ(mkdir((out.path + "/frames").c_str(), 0755), 0);
    struct Row {
        const char* what;
        std::string named;    // the grab
        std::string link;     // what a link at the name holds; empty: none
        std::string file;     // where the frame goes
        mode_t oldMode;       // of an old file there; 0: none
    };
    const Row rows[] = {
        {"a dangling absolute link", out.path + "/abs.png", out.path + "/frames/abs.png", out.path + "/frames/abs.png",
         0},
        {"a dangling relative link", out.path + "/rel.tga", "frames/rel.tga", out.path + "/frames/rel.tga", 0},
        {"a link to a file at 0640", out.path + "/old.png", "frames/old.png", out.path + "/frames/old.png", 0640},
        {"a file at 0600", out.path + "/private.tga", "", out.path + "/private.tga", 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.oldMode) {
            std::FILE* f = std::fopen(row.file.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs("an old grab", f);
            std::fclose(f);
            ASSERT_EQ(chmod(row.file.c_str(), row.oldMode), 0);
        }
        if (!row.link.empty()) {
            ASSERT_EQ(symlink(row.link.c_str(), row.named.c_str()), 0);
        }
        ProcessResult r =
            RunExecutable({"--headless", "--size", "32x24", "--until-done", "--grab", row.named,
                           b.bundlePath});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(lstat(row.named.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), !row.link.empty());
        Frame frame;
        ASSERT_TRUE(ReadImageFile(row.file, &frame));
        EXPECT_EQ(frame.width, 32);
        EXPECT_TRUE(PixelNear(frame, 16, 2, {0, 255, 0, 255}));
        if (row.oldMode) {
            ASSERT_EQ(stat(row.file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.oldMode);
        }
    }
}

// A bundle with no script says so on one line and runs the empty scene, as an
// empty script would: status 0.
TEST(Executable, MissingScriptSaysSoAndRunsTheEmptyScene) {
    TestBundle b;
    TempDir out;
    const std::string png = out.path + "/empty.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "32x24", "--until-done", "--grab", png, b.bundlePath});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "morvane: no script.txt found in " + b.resourceDir + ": the scene stays empty\n");
    EXPECT_EQ(r.out, "");
    Frame frame;
    ASSERT_TRUE(ReadImageFile(png, &frame));
    EXPECT_TRUE(PixelNear(frame, 30, 2, {0, 0, 0, 255}));
}

TEST(Executable, SigtermTearsDownAndExitsZero) {
    TestBundle b;
    std::string cmd = std::string(MORVANE_EXE) + " --headless --size 64x64 '" + b.bundlePath + "' & p=$!; " +
                      WaitForStopHandlers() + "kill -TERM $p; wait $p";
    ProcessResult r = RunProgram({"/bin/sh", "-c", cmd});
    EXPECT_EQ(r.status, 0) << r.err;
    cmd = std::string(MORVANE_EXE) + " --headless --size 64x64 '" + b.bundlePath + "' & p=$!; " +
          WaitForStopHandlers() + "kill -INT $p; wait $p";
    r = RunProgram({"/bin/sh", "-c", cmd});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

TEST(Executable, UntilDoneRunsTheScriptToItsEndThenGrabs) {
    TestBundle b({{"script.txt", "scene color(1, 0, 0);\nsleep 50;\nscene color(0, 1, 0);\n"}});
    TempDir out;
    std::string png = out.path + "/done.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "64x48", "--until-done", "--grab", png, b.bundlePath});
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
        ProcessResult r = RunExecutable(args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Frame f;
        ASSERT_TRUE(ReadImageFile(png, &f)) << "until done: " << untilDone;
        EXPECT_TRUE(PixelNear(f, 60, 2, {0, 255, 0, 255}));
    }
    ProcessResult r =
        RunExecutable({"--headless", "--size", "64x48", "--grab", "/dev/full", b.bundlePath});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("morvane: cannot write the grab /dev/full: "), std::string::npos) << r.err;
}

TEST(Executable, FramesAndUntilDoneWhicheverComesFirst) {
    TestBundle b({{"script.txt", "while (1) sleep 10;\n"}});
    ProcessResult r =
        RunExecutable({"--headless", "--size", "16x16", "--until-done", "--frames", "20", b.bundlePath});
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

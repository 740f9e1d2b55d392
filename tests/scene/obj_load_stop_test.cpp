// A long OBJ load on the render thread answers the engine's stop check, as
// the script's parse does: it asks now and then, and ends at the first ask
// that says stop, leaving the object empty and saying nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "scene/load_stop.h"
#include "scene/object.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

namespace {

// A scan-like model (some 4 MB an object): objects of side x side positions with a
// texture coordinate each, their squares as quads of a/t corners.
std::string ScanObj(int objects, int side) {
    std::string text;
    text.reserve(size_t(objects) * side * side * 100);
    char line[128];
    for (int o = 0; o < objects; ++o) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x * 0.01 + o, y * 0.01,
                              (x ^ y) % 7 * 0.001);
                text += line;
            }
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", x / double(side), y / double(side));
                text += line;
            }
        const int base = o * side * side + 1;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const int a = base + y * side + x, b = a + 1, c = a + side, d = c + 1;
                std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, c, c);
                text += line;
            }
    }
    return text;
}

constexpr int kObjects = 6, kSide = 200;

// The program holds `path` open.
bool HoldsOpen(int pid, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec) == path) return true;
    return false;
}

}  // namespace

TEST(ObjLoadStop, AsksAsItReadsAndEndsAtTheFirstStop) {
    const std::string text = ScanObj(kObjects, kSide);
    TestBundle bundle{{"scan.obj", text}};
    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    loadstop::ExpectLoadAsksAndStops(*h.engine, "scan", text.size(), kObjects);
}

// The cut of one polygon of 200,001 corners that winds round nearly half a
// turn a corner asks as the reading does, and a stop during it ends the load.
TEST(ObjLoadStop, AsksWhileAPolygonIsCut) {
    const std::string text = scenetest::OutlinesObj({scenetest::HalfTurnOutline(200000)});
    TestBundle bundle{{"turns.obj", text}};
    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    cObject unstopped(nullptr);
    ASSERT_EQ(unstopped.LoadObjMemory(text.data(), text.size()), 1);
    loadstop::ExpectLoadAsksAndStops(*h.engine, "turns", text.size(), unstopped.meshCount);
}

// SIGTERM or SIGINT once the program has read a polygon of 1,000,001 corners
// that winds round nearly half a turn a corner, while it cuts it, ends the run
// within a second of its CPU time (the driver drawing on the one thread), with
// status 0 and nothing said.
TEST(ObjLoadStop, SignalWhileAPolygonIsCutEndsTheRunWithinASecond) {
    TestBundle bundle{{"turns.obj", scenetest::OutlinesObj({scenetest::HalfTurnOutline(1000000)})},
                      {"script.txt", "o = load(\"turns\");\nobject o active(1);\nsleep 100000;\n"}};
    const std::string path = std::filesystem::canonical(bundle.resourceDir + "turns.obj").string();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        bool opened = false;
        auto read = [&](int pid) {  // opened, then closed: the file is read, its faces are being built
            const bool open = HoldsOpen(pid, path);
            opened = opened || open;
            return opened && !open;
        };
        const ProcessResult r = RunExecutableUntil({"--headless", "--size", "64x48", bundle.bundlePath}, read,
                                                   [signal](int pid) { kill(pid, signal); },
                                                   kHangGuardSeconds, {kDrawOnOneThread});
        ASSERT_FALSE(r.timedOut) << "the stop was not honoured while the polygon was cut";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_GE(r.stopCpuSeconds, 0.0);
        EXPECT_LT(r.stopCpuSeconds, 1.0);
        std::printf("signal %d: ended after %.3f s of CPU time (%.3f s)\n", signal, r.stopCpuSeconds,
                    r.stopSeconds);
    }
}

namespace {

// One object as a scanner writes it: side x side positions, their squares
// as quads of plain corners.
std::string OneObjectScan(int side) {
    std::string text;
    text.reserve(size_t(side) * side * 60);
    char line[128];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", x * 0.01, y * 0.01, (x ^ y) % 7 * 0.001);
            text += line;
        }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, b, d, c);
            text += line;
        }
    return text;
}

// The same bytes with every line a comment: what the reading alone asks.
std::string Commented(std::string text) {
    bool lineStart = true;
    for (char& c : text) {
        if (lineStart && c != '\n') c = '#';
        lineStart = c == '\n';
    }
    return text;
}

}  // namespace

// The steps that build the meshes of a big object after its text is read
// (faces into meshes, copies, normals) ask too, so that a stop ends the load
// within the same bound: none runs long without an ask, nor longer than an
// eighth of the whole load (a step that asks only at its end would pass the
// bound on a file some times larger), and a stop at any of their asks ends
// the load there, the object empty and nothing said.
TEST(ObjLoadStop, AsksThroughTheLastStepsOfABigObject) {
    using namespace loadstop;
    const std::string text = OneObjectScan(400);
    TestBundle bundle{{"scan.obj", text}, {"blank.obj", Commented(text)}};
    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    cEngine& e = *h.engine;
    e.stopFn = RecordedStop;

    // What reading the bytes alone asks: the asks after it are the building steps'.
    gRecord = cStopRecord();
    testing::internal::CaptureStderr();
    ASSERT_GE(e.LoadObject("blank"), 0);
    testing::internal::GetCapturedStderr();
    const int readingAsks = gRecord.asks;

    gRecord = cStopRecord();
    gRecord.Start();
    const int whole = e.LoadObject("scan");
    gRecord.Mark();
    ASSERT_GE(whole, 0);
    ASSERT_EQ(e.objects[whole]->TriangleCount(), 2 * 399 * 399);
    const double load = gRecord.last - gRecord.start;
    const int asks = gRecord.asks;
    std::printf("reading alone: %d asks; whole load: %d asks in %.3f CPU s, at most %.4f CPU s between two\n",
                readingAsks, asks, load, gRecord.longest);
    EXPECT_GT(asks, readingAsks + 4) << "the building steps ask";
    EXPECT_LT(gRecord.longest, kLongestStretch) << "CPU seconds without an ask";
    EXPECT_LT(gRecord.longest, load / 8) << "CPU seconds without an ask, of " << load << " s of the load"
                                         << " (before ask " << gRecord.longestBefore << ")";

    for (int stopFrom = readingAsks + 1; stopFrom <= asks; ++stopFrom) {
        SCOPED_TRACE("stop from ask " + std::to_string(stopFrom) + " of " + std::to_string(asks));
        ExpectStopAt(e, "scan", stopFrom, std::min(kLongestStretch, load / 8));
    }
}

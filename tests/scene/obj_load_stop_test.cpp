// A long OBJ load on the render thread answers the engine's stop check, as
// the script's parse does: it asks now and then, and ends at the first ask
// that says stop, leaving the object empty and saying nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "scene/object.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

namespace {

using scenetest::ThreadCpuSeconds;

// The stop check's record: the asks, the longest stretch of the thread's CPU
// time without one, and the ask from which it says stop (0: never).
struct cStopRecord {
    int asks = 0;
    int stopFrom = 0;
    double last = 0;
    double longest = 0;
    double stoppedAt = -1;

    void Start() { last = ThreadCpuSeconds(); }
    void Mark() {
        const double now = ThreadCpuSeconds();
        longest = std::max(longest, now - last);
        last = now;
    }
};
cStopRecord gRecord;

bool RecordedStop() {
    gRecord.Mark();
    ++gRecord.asks;
    if (gRecord.stopFrom <= 0 || gRecord.asks < gRecord.stopFrom) return false;
    if (gRecord.stoppedAt < 0) gRecord.stoppedAt = gRecord.last;
    return true;
}

// A scan-like model (some 4 MB an object): objects of side x side positions with a
// texture coordinate each, their squares as quads of a/t corners.
std::string ScanObj(int objects, int side) {
    std::string text;
    text.reserve(size_t(objects) * side * side * 100);
    char line[128];
    for (int o = 0; o < objects; ++o) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x * 0.01 + o, y * 0.01, (x ^ y) % 7 * 0.001);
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
// The longest the load may run without asking, so that a stop ends the run
// within a second, also under the sanitizers.
constexpr double kLongestStretch = 0.5;

// The model `name` loaded whole (`meshes` meshes) and stopped partway: asked
// at least once for each MiB of its `size` bytes of text, never a long
// stretch without an ask; a stop ends the load at that ask, answers its slot
// with the object empty, and nothing is said.
void ExpectAsksAndStops(cEngine& e, const char* name, size_t size, int meshes) {
    e.stopFn = RecordedStop;
    gRecord = cStopRecord();
    gRecord.Start();
    const int whole = e.LoadObject(name);
    gRecord.Mark();
    ASSERT_GE(whole, 0);
    EXPECT_EQ(e.objects[whole]->meshCount, meshes);
    EXPECT_GE(gRecord.asks, int(size >> 20)) << "asks during a load of " << size << " bytes";
    EXPECT_LT(gRecord.longest, kLongestStretch) << "CPU seconds without an ask";
    std::printf("whole load: %d asks, at most %.3f CPU s between two\n", gRecord.asks, gRecord.longest);
    const int asksOfAWholeLoad = gRecord.asks;

    for (const int stopFrom : {1, asksOfAWholeLoad / 2, asksOfAWholeLoad}) {
        SCOPED_TRACE("stop from ask " + std::to_string(stopFrom));
        gRecord = cStopRecord();
        gRecord.stopFrom = stopFrom;
        gRecord.Start();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int slot = e.LoadObject(name);
        const double ended = ThreadCpuSeconds();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(e.objects[slot]->meshCount, 0);
        EXPECT_EQ(gRecord.asks, stopFrom);
        ASSERT_GE(gRecord.stoppedAt, 0);
        EXPECT_LT(ended - gRecord.stoppedAt, kLongestStretch)
            << "CPU seconds from the stop to the load's end";
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
    }
}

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
    ExpectAsksAndStops(*h.engine, "scan", text.size(), kObjects);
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
    ExpectAsksAndStops(*h.engine, "turns", text.size(), unstopped.meshCount);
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
        const ProcessResult r =
            RunExecutableUntil({"--headless", "--size", "64x48", bundle.bundlePath}, read,
                               [signal](int pid) { kill(pid, signal); }, 60, {kDrawOnOneThread});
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

// A long OBJ load on the render thread answers the engine's stop check, as
// the script's parse does: it asks now and then, and ends at the first ask
// that says stop, leaving the object empty and saying nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

// CPU time of the calling thread, in seconds: what the load itself spends,
// however busy the machine is.
double ThreadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The stop check's record: the asks, the longest stretch of the thread's CPU
// time without one, and the ask from which it says stop (0: never).
struct cStopRecord {
    int asks = 0;
    int stopFrom = 0;
    double start = 0;
    double last = 0;
    double longest = 0;
    int longestBefore = 0;  // the ask that ended the longest stretch
    double stoppedAt = -1;

    void Start() { start = last = ThreadCpuSeconds(); }
    void Mark() {
        const double now = ThreadCpuSeconds();
        if (now - last > longest) {
            longest = now - last;
            longestBefore = asks + 1;
        }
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

// A load of model `name` that the stop check stops from its ask `stopFrom`
// on: it ends at that ask within `bound` CPU seconds, answers its slot with
// the object empty, and nothing is said. The object is deleted after.
void ExpectStopAt(cEngine& e, const char* name, int stopFrom, double bound) {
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
    EXPECT_LT(ended - gRecord.stoppedAt, bound) << "CPU seconds from the stop to the load's end";
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    e.DeleteObject(slot);
}

constexpr int kObjects = 6, kSide = 200;
// The longest the load may run without asking, so that a stop ends the run
// within a second, also under the sanitizers.
constexpr double kLongestStretch = 0.5;

}  // namespace

TEST(ObjLoadStop, AsksAsItReadsAndEndsAtTheFirstStop) {
    const std::string text = ScanObj(kObjects, kSide);
    TestBundle bundle{{"scan.obj", text}};
    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    cEngine& e = *h.engine;
    e.stopFn = RecordedStop;

    // A whole load: asked at least once for each MiB of text, never a long
    // stretch without an ask.
    gRecord = cStopRecord();
    gRecord.Start();
    const int whole = e.LoadObject("scan");
    gRecord.Mark();
    ASSERT_GE(whole, 0);
    EXPECT_EQ(e.objects[whole]->meshCount, kObjects);
    EXPECT_GE(gRecord.asks, int(text.size() >> 20)) << "asks during a load of " << text.size() << " bytes";
    EXPECT_LT(gRecord.longest, kLongestStretch) << "CPU seconds without an ask";
    std::printf("whole load: %d asks, at most %.3f CPU s between two\n", gRecord.asks, gRecord.longest);
    const int asksOfAWholeLoad = gRecord.asks;

    // A stop asked for partway: the load ends at that ask, answers its slot
    // with the object empty, and nothing is said.
    for (const int stopFrom : {1, asksOfAWholeLoad / 2, asksOfAWholeLoad}) {
        SCOPED_TRACE("stop from ask " + std::to_string(stopFrom));
        ExpectStopAt(e, "scan", stopFrom, kLongestStretch);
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

// A long model load on the render thread answers the engine's stop check, as
// the script's parse does: it asks now and then, and ends at the first ask
// that says stop, leaving the object empty and saying nothing. The check
// here records the asks and the thread's CPU time between them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "scene/object.h"
#include "scene/scene_fixtures.h"

namespace loadstop {

using scenetest::ThreadCpuSeconds;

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
inline cStopRecord gRecord;

inline bool RecordedStop() {
    gRecord.Mark();
    ++gRecord.asks;
    if (gRecord.stopFrom <= 0 || gRecord.asks < gRecord.stopFrom) return false;
    if (gRecord.stoppedAt < 0) gRecord.stoppedAt = gRecord.last;
    return true;
}

// The longest the load may run without asking, so that a stop ends the run
// within a second, also under the sanitizers.
constexpr double kLongestStretch = 0.5;

// A load of model `name` that the stop check stops from its ask `stopFrom`
// on: it ends at that ask within `bound` CPU seconds, answers its slot with
// the object empty, and nothing is said. The object is deleted after.
inline void ExpectStopAt(cEngine& e, const char* name, int stopFrom, double bound) {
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

// Loads the model `name` of `bytes` bytes, whole and then stopped at the
// first, the middle and the last ask of a whole load: a whole load gives
// `meshes` meshes, asks at least once for each MiB of its file and never
// runs long without an ask; a stopped one ends at that ask, answers its slot
// with the object empty, and nothing is said.
inline void ExpectLoadAsksAndStops(cEngine& e, const char* name, size_t bytes, int meshes) {
    e.stopFn = RecordedStop;
    gRecord = cStopRecord();
    gRecord.Start();
    const int whole = e.LoadObject(name);
    gRecord.Mark();
    ASSERT_GE(whole, 0);
    EXPECT_EQ(e.objects[whole]->meshCount, meshes);
    EXPECT_GE(gRecord.asks, std::max(1, int(bytes >> 20))) << "asks during a load of " << bytes << " bytes";
    EXPECT_LT(gRecord.longest, kLongestStretch) << "CPU seconds without an ask";
    std::printf("whole load: %d asks, at most %.3f CPU s between two\n", gRecord.asks, gRecord.longest);
    const int asksOfAWholeLoad = gRecord.asks;

    for (const int stopFrom : {1, asksOfAWholeLoad / 2, asksOfAWholeLoad}) {
        SCOPED_TRACE("stop from ask " + std::to_string(stopFrom));
        ExpectStopAt(e, name, stopFrom, kLongestStretch);
    }
    e.stopFn = nullptr;
}

}  // namespace loadstop

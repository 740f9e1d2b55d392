// The clock reads CLOCK_MONOTONIC (time since boot on Linux, not counting
// suspend) and sleeps with clock_nanosleep(TIMER_ABSTIME) against a deadline.
#include "engine/clock.h"

#include <cerrno>
#include <ctime>

namespace {

uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

}  // namespace

int64_t NowMilliseconds() { return int64_t(MonotonicNanoseconds() / 1000000ull); }

int64_t ThreadCpuNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepMilliseconds(int32_t count) {
    if (count == 0) return;  // the deadline has passed
    // Negative counts are microseconds, as the uptime clock's durations are.
    int64_t ns = count >= 0 ? int64_t(count) * 1000000 : -int64_t(count) * 1000;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t deadline = int64_t(start.tv_sec) * 1000000000 + start.tv_nsec + ns;
    timespec until;
    until.tv_sec = time_t(deadline / 1000000000);
    until.tv_nsec = long(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

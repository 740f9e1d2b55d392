// Engine time: whole milliseconds of the monotonic clock since system start.
#pragma once

#include <cstdint>

// Milliseconds since system start (CLOCK_MONOTONIC), never decreasing.
int64_t NowMilliseconds();

// Nanoseconds of the calling thread's CPU time (CLOCK_THREAD_CPUTIME_ID).
int64_t ThreadCpuNanoseconds();

// Blocks until the clock reaches now + count: milliseconds for count >= 0,
// microseconds (-count) for a negative count. The deadline is absolute, so an
// interrupted wait resumes towards the same instant.
void SleepMilliseconds(int32_t count);

// The host's monotonic clock, for the parts of the PC layer that wait on the
// outside world (printing tools, the terminal). The PC's own time, which the
// headless presenter fakes, is presenter_now_ms.
#pragma once

#include <time.h>

#include <cstdint>

// Milliseconds since an arbitrary start; signed, so that the time left to a
// deadline may go below zero.
inline int64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The monotonic clock in seconds, for every time the benchmarks take.
#pragma once

#include <ctime>

namespace tilkicano::bench {

inline double secondsOf(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double monotonicSeconds() { return secondsOf(CLOCK_MONOTONIC); }

}  // namespace tilkicano::bench

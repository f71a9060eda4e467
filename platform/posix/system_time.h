// The POSIX platform's time: the local time of day from the system clock,
// and waits that sleep on the monotonic clock.
#pragma once

#include <functional>

#include "presentation/presentation.h"

namespace tilkicano {

/// The local time of day (the C library's time zone rules, TZ included),
/// truncated to hundredths of a second.
class SystemClock : public TimeOfDaySource {
 public:
  /// The time of day now, from CLOCK_REALTIME.
  TimeOfDay now() override;
};

/// Waits by sleeping: n ticks of tickNs nanoseconds each, until an absolute
/// deadline on CLOCK_MONOTONIC, so a signal that cuts the sleep short does
/// not make the wait longer or shorter. Never spins. A tick of 0 waits not at
/// all.
class SleepingWaiter : public Waiter {
 public:
  /// `checkpoint` runs in normal context before each sleep and each time a
  /// signal cuts one short (the terminal acts on its signals there).
  SleepingWaiter(long long tickNs, std::function<void()> checkpoint);
  /// Returns when ticks x tickNs nanoseconds have passed since the call.
  void waitTicks(long ticks) override;

 private:
  long long tickNs_;
  std::function<void()> checkpoint_;
};

}  // namespace tilkicano

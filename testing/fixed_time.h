// Seams for tests: a fixed time of day and waits that are only counted.
#pragma once

#include "presentation/presentation.h"

namespace tilkicano {

/// Always the same time of day.
class FixedClock : public TimeOfDaySource {
 public:
  FixedClock() = default;
  explicit FixedClock(TimeOfDay time) : time_(time) {}
  TimeOfDay now() override { return time_; }
  void set(TimeOfDay time) { time_ = time; }

 private:
  TimeOfDay time_{12, 0, 0, 0};
};

/// Adds up the ticks it is asked to wait, and waits not at all.
class CountingWaiter : public Waiter {
 public:
  void waitTicks(long ticks) override {
    total += ticks;
    ++waits;
  }
  long total = 0;
  long waits = 0;
};

}  // namespace tilkicano

// Seams for tests: a fixed time of day and waits that are only counted.
#pragma once

#include <cstddef>
#include <vector>

#include "presentation/presentation.h"

namespace tilkicano {

/// Always the same time of day, or a few times in turn: each time given to
/// then() is shown from the next reading on, as when the waits between two
/// readings take real time. The last one stays.
class FixedClock : public TimeOfDaySource {
 public:
  FixedClock() = default;
  explicit FixedClock(TimeOfDay time) : time_(time) {}
  TimeOfDay now() override {
    const TimeOfDay shown = time_;
    if (next_ < later_.size()) time_ = later_[next_++];
    return shown;
  }
  /// From now on always `time`.
  void set(TimeOfDay time) {
    time_ = time;
    later_.clear();
    next_ = 0;
  }
  /// Shows `time` once the times before it have each been read once.
  FixedClock& then(TimeOfDay time) {
    later_.push_back(time);
    return *this;
  }

 private:
  TimeOfDay time_{12, 0, 0, 0};
  std::vector<TimeOfDay> later_;
  std::size_t next_ = 0;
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

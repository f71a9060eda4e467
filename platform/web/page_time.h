// The page's time seams: the time of day from the browser's local time, and
// the waits, slept through the browser's timers on one running schedule.
#pragma once

#include "presentation/presentation.h"

namespace tilkicano {

/// The browser's local time of day (its own time zone), truncated to
/// hundredths of a second.
class PageClock : public TimeOfDaySource {
 public:
  /// The time of day now, from the page's Date.
  TimeOfDay now() override;
};

/// Waits by emscripten_sleep on a WaitSchedule, and counts what it was asked.
class PageWaiter : public Waiter {
 public:
  /// `tickNs`: the length of one tick; 0 waits not at all.
  explicit PageWaiter(long long tickNs);
  /// Returns when the schedule says the ticks have passed.
  void waitTicks(long ticks) override;
  /// The next wait starts a new schedule.
  void restartSchedule() { schedule_.restart(); }
  /// Ticks asked so far.
  long long ticksAsked() const { return ticksAsked_; }
  /// Sleeps made so far.
  long sleeps() const { return sleeps_; }

 private:
  long long tickNs_;
  WaitSchedule schedule_;
  long long ticksAsked_ = 0;
  long sleeps_ = 0;
};

}  // namespace tilkicano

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

/// The deadline arithmetic of the page's waits, apart from the timers. The
/// waits follow one running schedule: each one ends a whole number of ticks
/// after the end of the one before, not after its own start, so the time the
/// program spends between waits and the browsers' clamp of short timers (at
/// least 4 ms) are made up by the waits that follow, and a whole conversation
/// takes the time its ticks ask. The schedule starts afresh after a wait for
/// a key, when it has fallen more than kMaxLagMs behind, and at every wait
/// while the page is hidden: then each wait sleeps its own length at least,
/// the browser's slow timers of a hidden page slow the typing down, and on
/// return the typing goes on at its normal pace instead of catching up.
class WaitSchedule {
 public:
  static constexpr double kMaxLagMs = 100;

  /// `tickMs`: the length of one tick in milliseconds.
  explicit WaitSchedule(double tickMs) : tickMs_(tickMs) {}
  /// Adds `ticks` ticks to the schedule at time `nowMs` and returns how long
  /// to sleep now: whole milliseconds, 0 when the rest is carried into the
  /// next wait.
  int sleepMs(double nowMs, long ticks, bool hidden);
  /// The next wait starts a new schedule (the program waited for a key).
  void restart() { running_ = false; }

 private:
  double tickMs_;
  double deadline_ = 0;
  bool running_ = false;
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

// The schedule of the web page's waits: the deadline arithmetic apart from
// the browser's timers, so that it is tested in memory.
#pragma once

namespace tilkicano {

/// The waits follow one running schedule: each one ends a whole number of
/// ticks after the end of the one before, not after its own start, so the
/// time the program spends between waits and the browsers' clamp of short
/// timers (at least 4 ms) are made up by the waits that follow, and a whole
/// conversation takes the time its ticks ask. The schedule starts afresh
/// after a wait for a key, when it has fallen more than kMaxLagMs behind, and
/// at every wait while the page is hidden: then each wait sleeps its own
/// length and at least 1 ms, the browser's slow timers of a hidden page slow
/// the typing down, and on return the typing goes on at its normal pace
/// instead of catching up.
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

}  // namespace tilkicano

// The running deadline of the page's waits.
#include "presentation/wait_schedule.h"

#include <cmath>

namespace tilkicano {

int WaitSchedule::sleepMs(double nowMs, long ticks, bool hidden) {
  // Lag is measured before the new ticks are added; exactly kMaxLagMs behind still keeps the old
  // deadline.
  if (!running_ || hidden || nowMs - deadline_ > kMaxLagMs) deadline_ = nowMs;
  running_ = true;
  deadline_ += static_cast<double>(ticks) * tickMs_;
  // Only the result is rounded down; deadline_ keeps the fraction, so two immediate 0.6 ms waits
  // give 0, then 1.
  const double ahead = std::floor(deadline_ - nowMs);
  if (hidden) return ahead < 1 ? 1 : static_cast<int>(ahead);
  return ahead < 1 ? 0 : static_cast<int>(ahead);
}

}  // namespace tilkicano

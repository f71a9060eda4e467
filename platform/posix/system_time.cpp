// The system clock behind the time of day and the waits.
#include "platform/posix/system_time.h"

#include <time.h>

#include <cerrno>

namespace tilkicano {

// Takes the time of day from the realtime clock and measures waits on the monotonic one, so
// setting the system time changes what now() reports but does not disturb a running wait.
TimeOfDay SystemClock::now() {
  timespec realtime{};
  clock_gettime(CLOCK_REALTIME, &realtime);
  tm local{};
  const time_t seconds = realtime.tv_sec;
  localtime_r(&seconds, &local);
  TimeOfDay time;
  time.hours = local.tm_hour;
  time.minutes = local.tm_min;
  time.seconds = local.tm_sec;
  // One hundredth is 10000000 ns and the division drops the rest: 987654321 ns gives 98, so the
  // value stays within 0..99.
  time.hundredths = static_cast<int>(realtime.tv_nsec / 10000000L);
  return time;
}

SleepingWaiter::SleepingWaiter(long long tickNs, std::function<void()> checkpoint)
    : tickNs_(tickNs), checkpoint_(std::move(checkpoint)) {}

void SleepingWaiter::waitTicks(long ticks) {
  if (tickNs_ <= 0 || ticks <= 0) return;
  constexpr long long kNsPerSecond = 1000000000LL;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Adding the current nanoseconds before dividing carries full seconds: 1500 ticks of 1000000 ns
  // begun at 700000000 ns total 2200000000, so 2 seconds are added and 200000000 ns remain.
  const long long total = static_cast<long long>(ticks) * tickNs_ + deadline.tv_nsec;
  deadline.tv_sec += static_cast<time_t>(total / kNsPerSecond);
  deadline.tv_nsec = static_cast<long>(total % kNsPerSecond);
  for (;;) {
    if (checkpoint_) checkpoint_();
    // clock_nanosleep returns the error number itself instead of setting errno.
    const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    if (result != EINTR) return;
  }
}

}  // namespace tilkicano

// The real waits and the real time of day: waits sleep (they do not burn the
// processor), signals neither shorten nor stretch them, and the time of day
// is the local one with its hundredths.
#include "platform/posix/system_time.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace tilkicano {
namespace {

using std::chrono::milliseconds;
using Monotonic = std::chrono::steady_clock;

/// Processor time of the whole process so far, in seconds.
double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void ignoreAlarm(int) {}

/// SIGALRM every `everyUs` microseconds while it lives, delivered without
/// SA_RESTART, so that a sleep is cut short again and again.
struct AlarmStorm {
  explicit AlarmStorm(long everyUs) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    itimerval timer{{0, everyUs}, {0, everyUs}};
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~AlarmStorm() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  struct sigaction previous_ {};
};

TEST(SleepingWaiter, SleepsTheTicksWithoutSpinning) {
  int checkpoints = 0;
  SleepingWaiter waiter(1'000'000, [&] { ++checkpoints; });  // 1 ms ticks
  const auto start = Monotonic::now();
  const double cpuStart = processorSeconds();
  waiter.waitTicks(40);
  const auto elapsed = Monotonic::now() - start;
  const double cpu = processorSeconds() - cpuStart;
  EXPECT_GE(elapsed, milliseconds(40));
  EXPECT_LT(elapsed, milliseconds(40 + 500));
  EXPECT_LT(cpu, 0.010);  // asleep, not counting
  EXPECT_EQ(checkpoints, 1);
}

TEST(SleepingWaiter, SignalsCutTheSleepButNotTheWait) {
  int checkpoints = 0;
  SleepingWaiter waiter(1'000'000, [&] { ++checkpoints; });
  const auto start = Monotonic::now();
  {
    AlarmStorm storm(3000);
    waiter.waitTicks(30);
  }
  const auto elapsed = Monotonic::now() - start;
  EXPECT_GE(elapsed, milliseconds(30));
  EXPECT_LT(elapsed, milliseconds(30 + 500));
  EXPECT_GT(checkpoints, 1);  // each interrupted sleep went by the checkpoint
}

TEST(SleepingWaiter, ATickOfZeroDoesNotWait) {
  SleepingWaiter waiter(0, nullptr);
  const auto start = Monotonic::now();
  waiter.waitTicks(1'000'000'000L);
  EXPECT_LT(Monotonic::now() - start, milliseconds(10));
}

TEST(SystemClock, LocalTimeOfDayWithHundredths) {
  const char* previous = std::getenv("TZ");
  const std::string kept = previous ? previous : "";
  // Three hours east of UTC, without summer time.
  setenv("TZ", "<+03>-3", 1);
  tzset();
  SystemClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const TimeOfDay now = clock.now();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    if (before.tv_sec != after.tv_sec) continue;  // a second went by between
    const long secondOfDay = (before.tv_sec + 3 * 3600) % 86400;
    EXPECT_EQ(now.hours, secondOfDay / 3600);
    EXPECT_EQ(now.minutes, secondOfDay / 60 % 60);
    EXPECT_EQ(now.seconds, secondOfDay % 60);
    EXPECT_GE(now.hundredths, before.tv_nsec / 10'000'000);
    EXPECT_LE(now.hundredths, after.tv_nsec / 10'000'000);
    break;
  }
  if (previous) {
    setenv("TZ", kept.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tilkicano

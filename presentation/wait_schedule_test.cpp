#include "presentation/wait_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace tilkicano {
namespace {

// One call of sleepMs, and whether restart() came before it.
struct Step {
  double nowMs;
  long ticks;
  bool hidden;
  bool restartFirst;
  int sleepMs;
};

struct Scenario {
  const char* what;
  std::vector<Step> steps;
};

TEST(WaitSchedule, SleepsFollowOneRunningDeadline) {
  // The default tick, 60 us: 100 ticks are 6 ms.
  constexpr double kTickMs = 0.06;
  // clang-format off
  const Scenario scenarios[] = {
      {"a first wait sleeps its own length", {
          {1000.0, 100, false, false, 6}}},
      {"a late wake-up is made up by the next wait", {
          {1000.0, 100, false, false, 6},   // deadline 1006
          {1007.5, 100, false, false, 4}}}, // deadline 1012: 4.5 ms ahead
      {"waits shorter than a millisecond are carried until they add up", {
          {1000.0, 10, false, false, 0},    // deadline 1000.6
          {1000.1, 10, false, false, 1},    // deadline 1001.2: 1.1 ms ahead
          {1001.3, 10, false, false, 0}}},  // deadline 1001.8: 0.5 ms ahead
      {"behind by the lag limit exactly, the schedule keeps running", {
          {1000.0, 100, false, false, 6},   // deadline 1006
          {1106.0, 100, false, false, 0}}}, // deadline 1012, 94 ms behind
      {"behind by more, it starts afresh", {
          {1000.0, 100, false, false, 6},
          {1106.5, 100, false, false, 6}}},
      {"after a wait for a key, it starts afresh", {
          {1000.0, 100, false, false, 6},
          {1003.0, 100, false, true,  6}}}, // not 9: the key wait's time is not owed
      {"hidden, every wait sleeps its own length and 1 ms at least", {
          {1000.0, 10,  true,  false, 1},
          {1000.5, 100, true,  false, 6},   // nothing carried from before
          {2000.0, 100, true,  false, 6}}}, // a slow timer is not made up
      {"hidden while a little behind, a wait sleeps its own length", {
          {1000.0, 100, false, false, 6},   // deadline 1006
          {1050.0, 100, true,  false, 6}}}, // 44 ms behind, within the lag limit
      {"shown again, the typing goes on from the last hidden wait", {
          {2000.0, 100, true,  false, 6},   // deadline 2006
          {2010.0, 100, false, false, 2},   // deadline 2012
          {2012.0, 5,   false, false, 0}}}, // deadline 2012.3
  };
  // clang-format on
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    WaitSchedule schedule(kTickMs);
    int call = 0;
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(++call);
      if (step.restartFirst) schedule.restart();
      EXPECT_EQ(schedule.sleepMs(step.nowMs, step.ticks, step.hidden), step.sleepMs);
    }
  }
}

}  // namespace
}  // namespace tilkicano

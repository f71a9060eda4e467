#include <gtest/gtest.h>

#include <cmath>

#include "presentation/presentation.h"
#include "testing/fixed_time.h"

namespace tilkicano {
namespace {

TEST(RandomSource, FirstFiveValuesOfAnUnseededRun) {
  FixedClock clock;
  RandomSource random(clock);
  const float expected[] = {0.7055475f, 0.533424f, 0.5795186f, 0.2895625f, 0.301948f};
  for (float value : expected) EXPECT_NEAR(random.rnd(), value, 5e-7f);
  EXPECT_EQ(random.draws(), 5);
}

TEST(RandomSource, BelowIsTheFloorOfTheExactProduct) {
  FixedClock clock;
  struct Case {
    std::uint32_t state;
    int k;
    int n;
  };
  // n = floor(next * k / 2^24) for the state one step after `state`, worked
  // out by hand. The last four start where the next state is 0x7FFFFF,
  // 0x800000, 0xFFFFFF and 0: the edges where a rounded product would differ.
  // clang-format off
  const Case cases[] = {
      {0x050000,  100,   70},  // next 0xB49EC3
      {0x050000,    2,    1},
      {0x000000, 1000,  764},  // next 0xC39EC3
      {0xFFFFFF, 8000, 6198},  // next 0xC65AC6
      {0x003039,    6,    5},  // next 0xE73218
      {0x800000,    3,    0},  // next 0x439EC3
      {0x44C4EC,    2,    0},
      {0x4DF641,    2,    1},
      {0xC4C4EC, 1000,  999},
      {0xCDF641,    7,    0},
  };
  // clang-format on
  for (const Case& c : cases) {
    RandomSource a(clock), b(clock);
    a.setState(c.state);
    b.setState(c.state);
    const float r = a.rnd();
    const int n = b.below(c.k);
    EXPECT_EQ(n, c.n) << std::hex << c.state << std::dec << " k " << c.k;
    // The same draw as a value: below(k) is floor(rnd() * k).
    EXPECT_EQ(n, static_cast<int>(std::floor(static_cast<double>(r) * c.k)));
  }
}

TEST(RandomSource, ReseedReplacesBits8To23FromTheTimeOfDay) {
  // 12:00:00.00 is 43200 s: as a double 0x40E5180000000000, parts 0x40E5 and
  // 0x1800, XOR 0x58E5.
  FixedClock clock({12, 0, 0, 0});
  RandomSource random(clock);
  random.setState(0xABCDEF);
  random.reseed();
  EXPECT_EQ(random.state(), 0x58E5EFu);
  EXPECT_EQ(random.draws(), 0);

  // 00:00:00.01: 0.01 rounded to single precision, widened: 0x3F847AE140000000.
  clock.set({0, 0, 0, 1});
  random.setState(0x000012);
  random.reseed();
  EXPECT_EQ(random.state(), ((0x3F84u ^ 0x7AE1u) << 8) | 0x12u);

  // 23:59:59.99 is 86399.99 s, stored as the nearest single 86399.9921875.
  EXPECT_EQ(RandomSource::seedBits({23, 59, 59, 99}), ((0x40F5u ^ 0x17FFu) << 8));
}

}  // namespace
}  // namespace tilkicano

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
  };
  // The state after one step from each start, times k, over 2^24.
  for (Case c : {Case{0x50000, 100}, Case{0x50000, 2}, Case{0, 1000}, Case{0xFFFFFF, 8000},
                 Case{12345, 6}, Case{0x800000, 3}}) {
    RandomSource a(clock), b(clock);
    a.setState(c.state);
    b.setState(c.state);
    const float r = a.rnd();
    const int n = b.below(c.k);
    EXPECT_EQ(n, static_cast<int>((static_cast<std::uint64_t>(b.state()) * c.k) >> 24));
    EXPECT_EQ(n, static_cast<int>(std::floor(static_cast<double>(r) * c.k)));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, c.k);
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

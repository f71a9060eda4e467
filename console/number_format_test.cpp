#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tilkicano {
namespace {

float fromBits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(NumberFormat, SinglePrecisionItems) {
  struct Case {
    float value;
    const char* item;
  };
  const Case cases[] = {
      // The written forms the screen promises.
      {5.0f, " 5 "},
      {-3.0f, "-3 "},
      {2.5f, " 2.5 "},
      {0.5f, " .5 "},
      {-0.25f, "-.25 "},
      {0.1f, " .1 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {1234567.0f, " 1234567 "},
      {12345678.0f, " 1.234568E+07 "},
      {1e7f, " 1E+07 "},
      {1e9f, " 1E+09 "},
      {1e-7f, " .0000001 "},
      {1.5e-7f, " 1.5E-07 "},
      {1e-8f, " 1E-08 "},
      // Whole numbers below 10^7 as plain digits, with their zeros.
      {57.0f, " 57 "},
      {-100.0f, "-100 "},
      {9999999.0f, " 9999999 "},
      {1200000.0f, " 1200000 "},
      {-65536.0f, "-65536 "},
      // Fixed notation reaches seven places on either side of the point.
      {123.4567f, " 123.4567 "},
      {0.0001234f, " .0001234 "},
      {1.234567e-7f, " 1.234567E-07 "},
      {0.0000012f, " .0000012 "},
      {-7.5f, "-7.5 "},
      // The eighth digit decides and a tie goes up, not to even: 12345665 is
      // exact in single precision.
      {12345665.0f, " 1.234567E+07 "},
      {12345664.0f, " 1.234566E+07 "},
      // 1E-5 is stored as 9.99999974...E-06: the nines carry into a 1.
      {1e-5f, " .00001 "},
      // Exactly 4.6566644984...E-10: the eighth digit is 4 although the
      // value rounded to eight digits would end in 5.
      {fromBits(0x3000005D), " 4.656664E-10 "},
      // The range ends.
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {-std::numeric_limits<float>::max(), "-3.402823E+38 "},
      {std::numeric_limits<float>::min(), " 1.175494E-38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {fromBits(0x00012345), " 1.044878E-40 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.item) << "value " << c.value;
  }
}

TEST(NumberFormat, ZeroOfEitherSign) {
  EXPECT_EQ(formatNumber(0.0f), " 0 ");
  EXPECT_EQ(formatNumber(-0.0f), " 0 ");
}

TEST(NumberFormat, SixteenBitIntegers) {
  struct Case {
    std::int16_t value;
    const char* item;
  };
  const Case cases[] = {
      {3, " 3 "}, {-12, "-12 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value), c.item) << "value " << c.value;
}

TEST(NumberFormat, NonFiniteValuesGiveAShortItem) {
  // The script never produces them; they must still give a well formed item.
  struct Case {
    float value;
    const char* item;
  };
  const Case cases[] = {
      {std::numeric_limits<float>::infinity(), " Inf "},
      {-std::numeric_limits<float>::infinity(), "-Inf "},
      {std::numeric_limits<float>::quiet_NaN(), " NaN "},
      {-std::numeric_limits<float>::quiet_NaN(), " NaN "},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value), c.item) << "value " << c.value;
}

}  // namespace
}  // namespace tilkicano

// The number item: how a single-precision value or a 16-bit integer is
// written on the screen.
//
// A single-precision value is written with at most seven significant digits
// taken from its exact decimal value: the first seven digits, one added to the
// seventh when the eighth is 5 or more (ties go up, not to even), trailing
// zeros dropped. The digits stand in fixed notation when they need no more
// than seven places before the point and no more than seven after it,
// otherwise in exponent notation with a two-digit exponent.
#include "console/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tilkicano {
namespace {

/// Seven rounded significant digits of a positive finite value: the value is
/// about digits × 10^exponent, with digits a whole number of 1 to 7 decimal
/// digits that does not end in 0.
struct SevenDigits {
  std::uint32_t digits = 0;
  int exponent = 0;
};

/// The digits of a positive finite float by the eighth-digit rule, read from
/// its exact decimal expansion. A float has at most 112 significant decimal
/// digits, and printf prints the exact expansion when asked for more than
/// that, so the first eight digits come out unrounded.
SevenDigits roundToSeven(float magnitude) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.120e", static_cast<double>(magnitude));
  // buffer: "d.ddd...de[+-]xx"; the first eight digits are buffer[0] and
  // buffer[2..8].
  std::uint32_t digits = static_cast<std::uint32_t>(buffer[0] - '0');
  for (int i = 2; i <= 7; ++i) digits = digits * 10 + static_cast<std::uint32_t>(buffer[i] - '0');
  const char* e = buffer;
  while (*e != 'e') ++e;
  int exponent = std::atoi(e + 1) - 6;  // digits × 10^exponent
  if (buffer[8] >= '5') {
    ++digits;
    if (digits == 10000000) {  // a run of nines carried into an eighth digit
      digits = 1000000;
      ++exponent;
    }
  }
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  return {digits, exponent};
}

}  // namespace

std::string formatNumber(float value) {
  if (std::isnan(value)) return " NaN ";
  std::string item(std::signbit(value) && value != 0.0f ? "-" : " ");
  if (std::isinf(value)) return item + "Inf ";
  if (value == 0.0f) return " 0 ";

  const SevenDigits seven = roundToSeven(std::fabs(value));
  const std::string d = std::to_string(seven.digits);
  const int n = static_cast<int>(d.size());
  const int e = seven.exponent;

  if (e >= -7 && n + e <= 7) {
    if (n + e <= 0) {
      item += '.';
      item.append(static_cast<std::size_t>(-(n + e)), '0');
      item += d;
    } else {
      const std::size_t whole = static_cast<std::size_t>(n + e);
      item += d.substr(0, whole);
      if (e > 0) item.append(static_cast<std::size_t>(e), '0');
      if (whole < d.size()) {
        item += '.';
        item += d.substr(whole);
      }
    }
  } else {
    item += d[0];
    if (n > 1) {
      item += '.';
      item += d.substr(1);
    }
    // A float's decimal exponent lies between -45 and +38: two digits.
    const int power = e + n - 1;
    const int size = std::abs(power);
    item += power < 0 ? "E-" : "E+";
    item += static_cast<char>('0' + size / 10);
    item += static_cast<char>('0' + size % 10);
  }
  item += ' ';
  return item;
}

std::string formatNumber(std::int16_t value) {
  const int wide = value;  // -32768 has no 16-bit magnitude
  std::string item(wide < 0 ? "-" : " ");
  item += std::to_string(wide < 0 ? -wide : wide);
  item += ' ';
  return item;
}

}  // namespace tilkicano

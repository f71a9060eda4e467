// The written form of numbers: the number item of the screen.
#pragma once

#include <cstdint>
#include <string>

namespace tilkicano {

/// The number item of a single-precision value: a blank or "-", the digits
/// (seven significant digits at most, fixed or exponent notation), one
/// trailing blank. 2.5 gives " 2.5 ", -0.25 gives "-.25 ", 1e7 gives " 1E+07 ".
std::string formatNumber(float value);

/// The number item of a 16-bit integer: 3 gives " 3 ", -12 gives "-12 ".
std::string formatNumber(std::int16_t value);

}  // namespace tilkicano

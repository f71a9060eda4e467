// The games' arithmetic: every sum is worked out in extended precision and
// stored in single precision, as each number the games keep is.
#pragma once

namespace tilkicano {

/// value + 1, worked out in extended precision and stored in single
/// precision.
inline float addOne(float value) { return static_cast<float>(static_cast<long double>(value) + 1); }

}  // namespace tilkicano

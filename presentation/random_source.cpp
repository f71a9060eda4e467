// The shared random source: a 24-bit linear congruential sequence, reseeded
// from the time of day.
#include <cstring>

#include "presentation/presentation.h"

namespace tilkicano {

namespace {
constexpr std::uint32_t kMultiplier = 16598013;
constexpr std::uint32_t kIncrement = 12820163;
constexpr std::uint32_t kMask = 0xFFFFFF;  // the state keeps 24 bits
}  // namespace

void RandomSource::step() {
  const std::uint64_t next = static_cast<std::uint64_t>(state_) * kMultiplier + kIncrement;
  state_ = static_cast<std::uint32_t>(next & kMask);
  ++draws_;
}

float RandomSource::rnd() {
  step();
  // Exact: a 24-bit whole number over 2^24 fits a single-precision value.
  return static_cast<float>(state_) / 16777216.0f;
}

int RandomSource::below(int k) {
  step();
  // floor(state / 2^24 * k) taken from the exact product.
  const std::int64_t product = static_cast<std::int64_t>(state_) * k;
  return static_cast<int>(product >> 24);
}

std::uint32_t RandomSource::seedBits(const TimeOfDay& time) {
  const long hundredths =
      ((60L * time.hours + time.minutes) * 60L + time.seconds) * 100L + time.hundredths;
  // Seconds since midnight with hundredths, computed in extended precision
  // and stored in single precision, then widened exactly to double.
  const float seconds = static_cast<float>(static_cast<long double>(hundredths) / 100.0L);
  const double widened = seconds;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &widened, sizeof bits);
  const auto highest = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
  const auto next = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  return (highest ^ next) << 8;
}

void RandomSource::reseed() { state_ = (state_ & 0xFF) | seedBits(clock_.now()); }

}  // namespace tilkicano

// How the persona's lines appear: the shared random source, the waits, the
// letter-by-letter typing, pauses and laughter. This header is the door of
// the presentation subsystem.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "presentation/wait_schedule.h"

namespace tilkicano {

/// The local time of day, as the random source is reseeded from it.
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

/// Seam: where the time of day comes from (the real clock, or a fixed time in
/// tests).
class TimeOfDaySource {
 public:
  virtual ~TimeOfDaySource() = default;
  virtual TimeOfDay now() = 0;
};

/// Seam: how a wait of n ticks passes (sleeping on the monotonic clock, or
/// only counted in tests). n is at least 1.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void waitTicks(long ticks) = 0;
};

/// Waits that take no time at all, for output that is not a terminal.
class NoWaiter : public Waiter {
 public:
  /// Returns at once.
  void waitTicks(long) override {}
};

/// The one random sequence of the run: a 24-bit state starting at 327680,
/// advanced by every draw.
class RandomSource {
 public:
  explicit RandomSource(TimeOfDaySource& clock) : clock_(clock) {}

  static constexpr std::uint32_t kInitialState = 0x50000;

  /// Advances the state and returns it over 2^24: 0 <= rnd() < 1.
  float rnd();
  /// floor(rnd() * k): 0..k-1, from the exact product of state and k.
  int below(int k);
  /// Replaces bits 8..23 of the state from the time of day.
  void reseed();

  std::uint32_t state() const { return state_; }
  /// Puts the sequence at a given state (its low 24 bits). The program never
  /// calls it: it is there for the tests, which start a section at the state
  /// a case needs.
  void setState(std::uint32_t state) { state_ = state & 0xFFFFFF; }
  /// How many values have been drawn since the start.
  long draws() const { return draws_; }

  /// The state bits 8..23 that reseed() takes from a time of day.
  static std::uint32_t seedBits(const TimeOfDay& time);

 private:
  void step();

  TimeOfDaySource& clock_;
  std::uint32_t state_ = kInitialState;
  long draws_ = 0;
};

/// The persona's voice: typed lines, pauses and laughter, drawn from the
/// shared random source.
class Persona {
 public:
  Persona(Console& console, RandomSource& random, Waiter& waiter)
      : console_(console), random_(random), waiter_(waiter) {}

  /// Reveals the text at the start of the row one character per step, a wait
  /// of below(1000) ticks after each, then ends the line.
  void typeLine(std::string_view text);
  /// A silent wait of below(8000) + 1000 ticks.
  void pause();
  /// Reseeds, then types one of the five laughter lines.
  void laugh();
  /// A wait of n ticks; nothing for n <= 0.
  void delayTicks(long ticks);

 private:
  Console& console_;
  RandomSource& random_;
  Waiter& waiter_;
};

}  // namespace tilkicano

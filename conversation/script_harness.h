// Runs sections of the conversation in memory for tests: scripted keys, a
// fixed time of day, waits that are only counted, and the screen read back
// row by row.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "conversation/dialog_state.h"
#include "presentation/fixed_time.h"
#include "presentation/presentation.h"

namespace tilkicano {

/// The state of a fresh source that draws `before` values, reseeds at `time`
/// and draws `after` more. A reseed keeps the low eight bits, and those follow
/// from the count of draws alone, so a run whose last reseed came `after`
/// draws before its end ends in exactly this state.
inline std::uint32_t stateAfter(TimeOfDay time, long before, long after) {
  FixedClock clock(time);
  RandomSource random(clock);
  for (long i = 0; i < before; ++i) random.rnd();
  random.reseed();
  for (long i = 0; i < after; ++i) random.rnd();
  return random.state();
}

/// Runs one section (or the whole script) on a stage. Returns false when it
/// ended the run instead of returning (a break, the end of the keys, an
/// angry end).
template <typename Section>
bool runSection(Stage& stage, Section section) {
  try {
    section(stage);
    return true;
  } catch (const RunEnded&) {
    return false;
  }
}

/// Every row of a console's screen, UTF-8, trailing blanks removed.
inline std::vector<std::string> screenRows(const Console& console) {
  std::vector<std::string> out;
  for (int r = 1; r <= console.height(); ++r) out.push_back(console.screen().rowText(r));
  return out;
}

struct ScriptRun {
  explicit ScriptRun(TimeOfDay time = {12, 0, 0, 0}, int width = 80, int height = 25)
      : clock(time),
        console(sink, keyboard, width, height),
        random(clock),
        persona(console, random, waiter),
        stage{console, random, persona, state} {}

  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  /// Adds a burst of typed bytes (UTF-8; "\r" is Enter).
  ScriptRun& type(std::string_view bytes) {
    keyboard.type(bytes);
    return *this;
  }

  /// Runs one section (or the whole script). Returns false when it ended the
  /// run instead of returning (a break, the end of the keys, an angry end).
  template <typename Section>
  bool run(Section section) {
    return runSection(stage, section);
  }

  /// Every row of the screen, UTF-8, trailing blanks removed.
  std::vector<std::string> rows() const { return screenRows(console); }

  /// The rows from the first to the last non-empty one.
  std::vector<std::string> usedRows() const {
    std::vector<std::string> all = rows();
    while (!all.empty() && all.back().empty()) all.pop_back();
    return all;
  }

  MemorySink sink;
  ScriptedKeyboard keyboard;
  FixedClock clock;
  CountingWaiter waiter;
  Console console;
  RandomSource random;
  Persona persona;
  DialogState state;
  Stage stage;
};

}  // namespace tilkicano

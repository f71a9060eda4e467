// The test rig: sections of the conversation, or all of it, run in memory
// with scripted keys, a fixed time of day, waits that are only counted, and
// the screen read back row by row.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "conversation/conversation.h"
#include "presentation/presentation.h"
#include "stage/stage.h"
#include "testing/fixed_time.h"
#include "testing/memory_terminal.h"
#include "testing/screen_rows.h"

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

/// The whole program in memory: scripted keys, a fixed time of day, waits
/// that are only counted, and the screen read back row by row. `Sink` is the
/// screen sink (a MemorySink, or a renderer to check the bytes); `Keys` is
/// the keyboard (a ScriptedKeyboard, or one that answers what the screen
/// asks); the sections run on `stage`.
template <typename Sink = MemorySink, typename Keys = ScriptedKeyboard>
struct BasicScriptRun {
  template <typename... SinkArguments>
  explicit BasicScriptRun(TimeOfDay time, int width, int height, SinkArguments&&... sinkArguments)
      : sink(std::forward<SinkArguments>(sinkArguments)...),
        clock(time),
        program(sink, keyboard, clock, waiter, width, height),
        console(program.console()),
        random(program.random()),
        persona(program.persona()),
        state(program.state()),
        stage(program.stage()) {}

  BasicScriptRun(const BasicScriptRun&) = delete;
  BasicScriptRun& operator=(const BasicScriptRun&) = delete;

  /// Adds a burst of typed bytes (UTF-8; "\r" is Enter).
  BasicScriptRun& type(std::string_view bytes) {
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
  std::vector<std::string> usedRows() const { return tilkicano::usedRows(console); }

  Sink sink;
  Keys keyboard;
  FixedClock clock;
  CountingWaiter waiter;
  Program program;
  Console& console;
  RandomSource& random;
  Persona& persona;
  DialogState& state;
  Stage& stage;
};

/// The rig of the script tests: everything in memory.
struct ScriptRun : BasicScriptRun<MemorySink> {
  explicit ScriptRun(TimeOfDay time = {12, 0, 0, 0}, int width = 80, int height = 25)
      : BasicScriptRun<MemorySink>(time, width, height) {}
};

}  // namespace tilkicano

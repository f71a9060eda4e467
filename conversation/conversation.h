// The door of the conversation room: the whole program, as a platform
// builds and runs it.
#pragma once

#include "stage/stage.h"

namespace tilkicano {

/// The whole program over the seams a platform provides: the screen sink,
/// the keyboard, the time of day and the waits. It wires the console, the
/// random source, the persona and the stage, and runs the conversation.
class Program {
 public:
  Program(ScreenSink& sink, Keyboard& keyboard, TimeOfDaySource& clock, Waiter& waiter,
          int width = 80, int height = 25);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Runs the conversation from the greeting: true when it reached its last
  /// line, false when it ended early (a break, the end of the input, an
  /// angry ending).
  bool run();

  /// The parts it wires. A platform takes the console's screen for the last
  /// frame; the rest is there for the test rig and the benchmarks, which run
  /// single sections or lines on them.
  Console& console() { return console_; }
  const Console& console() const { return console_; }
  RandomSource& random() { return random_; }
  Persona& persona() { return persona_; }
  DialogState& state() { return state_; }
  Stage& stage() { return stage_; }

 private:
  Console console_;
  RandomSource random_;
  Persona persona_;
  DialogState state_;
  Stage stage_;
};

}  // namespace tilkicano

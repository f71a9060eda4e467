// The state the sections of the conversation share, and the stage they act
// on. This header is the door of the stage, which the conversation, the
// games and the jokes all act on.
#pragma once

#include <string>

#include "console/console.h"
#include "presentation/presentation.h"

namespace tilkicano {

/// The only data that outlives one section: one instance per run.
struct DialogState {
  std::string name;          // the user's name as readLine returned it (code page 857)
  float playerTries = 0.0f;  // counted guesses of the first game
  float lastJoke = 0.0f;     // the joke told last, 0..5
};

/// Everything a section works with: the screen and keyboard, the random
/// source, the persona's voice and the shared state.
struct Stage {
  Console& console;
  RandomSource& random;
  Persona& persona;
  DialogState& state;
};

}  // namespace tilkicano

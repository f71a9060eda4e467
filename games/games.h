// The two number-guessing games. This header is the door of the games
// subsystem.
#pragma once

#include "stage/stage.h"

namespace tilkicano {

/// The user guesses the persona's number; sets DialogState::playerTries.
void playPlayerGuesses(Stage& stage);
/// The persona guesses the user's number; may end the run through endInAnger.
void playComputerGuesses(Stage& stage);
/// Types one of three angry lines and ends the run (throws RunEnded).
[[noreturn]] void endInAnger(Stage& stage);

}  // namespace tilkicano

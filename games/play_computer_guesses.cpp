#include "games/games.h"
namespace tilkicano {
void playComputerGuesses(Stage&) {}
void endInAnger(Stage&) { throw RunEnded(); }
}  // namespace tilkicano

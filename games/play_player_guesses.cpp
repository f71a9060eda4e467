#include "games/games.h"
namespace tilkicano {
void playPlayerGuesses(Stage&) {}
}  // namespace tilkicano

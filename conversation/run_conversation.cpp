// The spine of the conversation: the greeting, the sections in their fixed
// order, and the last line.
#include "conversation/sections.h"
#include "games/games.h"
#include "jokes/jokes.h"

namespace tilkicano {

/// Runs the whole script in its fixed order. Returns after the last line;
/// throws RunEnded when the run ends earlier (a break, the end of the input,
/// an angry ending).
void runConversation(Stage& stage) {
  stage.console.clearScreen();
  stage.persona.typeLine("merhaba"_cp);
  stage.persona.typeLine("ben tilkicano...  "_cp);
  stage.persona.typeLine("senin adın ne güzelim"_cp);
  askName(stage);
  askAge(stage);
  askHeight(stage);
  askWeight(stage);
  runAsides(stage);
  askNickname(stage);
  askMood(stage);
  askSchool(stage);
  tellFirstJoke(stage);
  askHometown(stage);
  playPlayerGuesses(stage);
  playComputerGuesses(stage);  // may end the run in anger
  tellSecondJoke(stage);
  sayFarewell(stage);
  stage.persona.typeLine("eeeeyvallah."_cp);
}

}  // namespace tilkicano

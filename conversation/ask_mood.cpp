// The mood question: a yes and a no each get one of three reactions, picked
// by chance.
#include <string>
#include <string_view>

#include "conversation/answers.h"
#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// The reaction to a yes, by the pick r of 0..2.
void reactToWell(Stage& stage, int r) {
  Persona& persona = stage.persona;
  switch (r) {
    case 2:
      persona.typeLine("niye iyisin? oturduğun yere bir bak bakiim..."_cp);
      persona.typeLine("joysitick falan unutmuş olmasınlar?"_cp);
      break;
    case 1:
      persona.typeLine("böyle bir hayatta nasıl iyi oluyorsunuz ki lan "_cp);
      stage.console.print(stage.state.name);
      stage.console.printLine("?");
      persona.typeLine("bize de söyle yolunu biz de iyi olalım.."_cp);
      break;
    default:
      persona.typeLine("iyi iyi... sen iyi olmaya devam et "_cp);
      stage.console.print(stage.state.name);
      stage.console.printLine("!");
      persona.typeLine("uyu da büyü!"_cp);
      break;
  }
}

/// The reaction to a no, by the pick r of 0..2; r = 2 asks for the trouble.
void reactToUnwell(Stage& stage, int r) {
  Persona& persona = stage.persona;
  switch (r) {
    case 2: {
      persona.typeLine("derdini anlat bana! açıl bana yavrucuum! utanma ben doktorum..."_cp);
      persona.typeLine("Kötü olmana sebep olan şey nedir"_cp);
      const std::string trouble = stage.console.readLine("");
      stage.console.print(trouble);
      stage.console.printLine("??");
      persona.pause();
      persona.typeLine("hahahahahahahaha!!! git allasen yaw! dert  ettiğin şeye bak!"_cp);
      break;
    }
    case 1: persona.typeLine("iyi iyi allah kötülük versin! he he he !!"_cp); break;
    default: persona.typeLine("bana ne lan! geber!"_cp); break;
  }
}

}  // namespace

/// Asks whether the user is well. The reaction to a yes is picked before the
/// question; the reaction to a no after a second reseed and pick, which
/// happen whatever the answer was.
void askMood(Stage& stage) {
  stage.random.reseed();
  const int wellPick = stage.random.below(3);
  stage.persona.typeLine("iyimisin ki (e/h)"_cp);
  const FirstLetter answer = firstLetterOf(stage.console.readLine(""));
  if (answer == FirstLetter::Yes) reactToWell(stage, wellPick);

  stage.random.reseed();
  const int unwellPick = stage.random.below(3);
  if (answer == FirstLetter::No) reactToUnwell(stage, unwellPick);
}

}  // namespace tilkicano

// The school question: a yes or a no gets one of two reactions, picked by
// chance; one of them goes on to the occupation.
#include <string_view>

#include "conversation/answers.h"
#include "conversation/sections.h"

namespace tilkicano {
/// Asks whether the user is a student, reseeds after the answer and picks one
/// of two reactions; a no with the pick 1 asks for the occupation.
void askSchool(Stage& stage) {
  Persona& persona = stage.persona;
  persona.pause();
  stage.console.print("neyse... "_cp);
  stage.console.printLine(stage.state.name);
  persona.typeLine("       öğrencimisin?"_cp);
  const FirstLetter answer = firstLetterOf(stage.console.readLine(""));
  stage.random.reseed();
  const int r = stage.random.below(2);

  if (answer == FirstLetter::Yes) {
    if (r == 1) {
      persona.typeLine("nerde öğrencisin? okulda mı?? hihohohohhohohooo!!!"_cp);
      persona.typeLine("espri konuşlandırdım!!"_cp);
      persona.pause();
    } else {
      persona.typeLine("wah! wah! wah! çok üzüldüm.. ailenin haberi varmı?  ha!haha!!hohoho!!!"_cp);
    }
  } else if (answer == FirstLetter::No) {
    if (r == 1) {
      persona.typeLine("hangi işle meşgulsun o vakit?"_cp);
      askOccupation(stage);
    } else {
      persona.typeLine(
          "ulan insan en azından askerden yırtmak için öğrenci olur! Ama sen, tıss!"_cp);
    }
  }
}

}  // namespace tilkicano

// The asides between the weight and the nickname: up to five short teases,
// each one happening only when its own coin toss comes up.
#include <array>
#include <string>

#include "conversation/answers.h"
#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// Aside A: asks the user to act stupid, waits, and stops them.
void actStupid(Stage& stage) {
  stage.persona.typeLine("geri zekalı taklidi yap bakiim..."_cp);
  stage.persona.pause();
  stage.persona.typeLine("Tamam tamam bukadar yeter!!!"_cp);
  stage.persona.laugh();
}

/// Aside B: asks whether anyone has praised the user's eyes.
void praiseEyes(Stage& stage) {
  stage.console.print(stage.state.name);
  stage.console.printLine("!");
  stage.persona.typeLine("sana gözlerinin çok güzel olduğunu söyleyen olmuşmuydu hiç?"_cp);
  const std::string answer = stage.console.readLine("(e/h)");
  stage.persona.typeLine(isExactYes(answer) ? "yalan söylemiş!"_cp
                                            : "doğrudur. çünkü gözlerin güzel diil!"_cp);
  stage.persona.laugh();
}

/// Aside C: offers fifty million a month. The name stands on its own line,
/// below the typed "yavrum ".
void offerFiftyMillion(Stage& stage) {
  stage.persona.typeLine("yavrum "_cp);
  stage.console.printLine(stage.state.name);
  stage.persona.typeLine("ayda 50 milyon kazanmak istermisin?"_cp);
  const std::string answer = stage.console.readLine("(e/h)");
  stage.persona.typeLine(isExactYes(answer)
                             ? "o zaman Ay'a gitmen lazım..."_cp
                             : "iyi... zaten Ay'da sağlıklı çalışabileceğini sanmıyordum."_cp);
  stage.persona.laugh();
}

/// Aside D: asks where the name comes from; every answer gets the same line.
void askNameOrigin(Stage& stage) {
  stage.console.printLine(stage.state.name);
  stage.persona.typeLine("adı nerden geliyo?"_cp);
  stage.console.readLine("");
  stage.persona.typeLine("üüüü! baya uzaktan geliyomuş!"_cp);
  stage.persona.laugh();
}

/// Aside E: tells the user to hold a number. The "(e/h)" hint is part of the
/// typed question, so the answer prompt is empty.
void holdNumber(Stage& stage) {
  stage.console.printLine(stage.state.name);
  stage.persona.typeLine("bi sayı tut."_cp);
  stage.persona.pause();
  stage.persona.typeLine("tuttunmu (e/h)"_cp);
  const std::string answer = stage.console.readLine("");
  stage.persona.typeLine(isExactYes(answer) ? "şimdi de bırak!"_cp
                                            : "bi sayıyı tutamadın allah belanı versin"_cp);
  stage.persona.laugh();
}

}  // namespace

/// Reseeds, pauses, then tosses one coin per aside, A to E in this order, and
/// carries out the asides whose coin comes up 1. Every aside gets its toss,
/// whether or not the earlier ones happened.
void runAsides(Stage& stage) {
  stage.random.reseed();
  stage.persona.pause();
  using Aside = void (*)(Stage&);
  static constexpr std::array<Aside, 5> asides = {actStupid, praiseEyes, offerFiftyMillion,
                                                  askNameOrigin, holdNumber};
  for (Aside aside : asides) {
    if (stage.random.below(2) == 1) aside(stage);
  }
}

}  // namespace tilkicano

// The age: a chain of strict thresholds picks the remark; two bands add a
// yes/no question, and an age above 98 is scolded and asked again.
#include "conversation/answers.h"
#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// Asks an "(e/h)" question and tells whether the answer is exactly "e";
/// "E", "evet" and the empty answer all count as no.
bool answeredExactlyYes(Stage& stage) { return isExactYes(stage.console.readLine("(e/h)"_cp)); }

}  // namespace

/// Asks the age until an answer of at most 98 is given, typing the remark of
/// the first band each answer falls in; the question is typed again each time.
void askAge(Stage& stage) {
  Persona& persona = stage.persona;
  for (;;) {
    persona.typeLine("kaç yaşındasın?"_cp);
    const float age = stage.console.readNumber("");

    if (age < 5.0f) {
      persona.typeLine("çok küçükmüşsün be! sen git anan gelsin lan lavuk!"_cp);
      return;
    }
    if (age < 10.0f) {
      persona.typeLine("sütünü içtin mi yavrum?"_cp);
      if (answeredExactlyYes(stage)) {
        persona.typeLine("Beynine pek etkisi olmamış, git biraz da PEPSİ iç!"_cp);
      } else {
        persona.typeLine("bok iç o zaman!"_cp);
      }
      return;
    }
    if (age < 18.0f) {
      persona.typeLine("iyi iyi 18ine pek bişi kalmamış... Uyu da büyü!"_cp);
      return;
    }
    if (age < 25.0f) {
      persona.typeLine("Oy kullanacanmı genç?"_cp);
      if (answeredExactlyYes(stage)) {
        persona.typeLine("ver de gör ebeninkini!"_cp);
      } else {
        persona.typeLine("Ulan sen ne biçim Tee.Cee vatandaşısın? Hayvan!..."_cp);
      }
      return;
    }
    if (age < 40.0f) {
      persona.typeLine("vayy! naber morruk? Nerde eski programcılar dimi mirim?"_cp);
      return;
    }
    if (age < 60.0f) {
      persona.typeLine(
          "Yuh! bayağı yaşlısın... yaşlılar muhattabım diildir.. Git estetik yaptır gel..."_cp);
      return;
    }
    // From 60 on both tests below are made: an age above 98 and below 99
    // hears both lines and is asked again; 98 itself hears only the first.
    if (age < 99.0f) {
      persona.typeLine("Ulan bunak! Klavyeyi nası görüyon? Geber de helvanı yiyelim. hehehe!"_cp);
    }
    if (!(age > 98.0f)) return;
    persona.typeLine("Kafa bulma lan göt!"_cp);
  }
}

}  // namespace tilkicano

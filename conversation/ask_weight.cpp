// The weight in kilograms: asked once, answered by the first band it falls
// in; three bands pick one of two lines by a draw.
#include <string_view>

#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// Types one line of a pair: the first when below(2) gives 1, the second
/// when it gives 0. The draw continues the running sequence (no reseed).
void typeOneOf(Stage& stage, std::string_view whenOne, std::string_view whenZero) {
  stage.persona.typeLine(stage.random.below(2) == 1 ? whenOne : whenZero);
}

}  // namespace

/// Asks the weight once and types the remark of the first band it falls in;
/// every weight is accepted.
void askWeight(Stage& stage) {
  Persona& persona = stage.persona;
  persona.typeLine("oldu olcak kilonu da söyle bari... çok umurumda ya..."_cp);
  const float weight = stage.console.readNumber("");

  if (weight < 40.0f) {
    typeOneOf(stage, "Havale geçiricen ooolum, git bişiler ye biraz..."_cp,
              "Rüzgarlı havada dışarı falan çıkma hehehe!"_cp);
  } else if (weight < 60.0f) {
    persona.typeLine("o kadar yemiş yersen ishal de olursuun, kabız da!"_cp);
  } else if (weight < 80.0f) {
    persona.typeLine("sen normalsin o yüzden dalga geçmiicem... noormaal! noormaal! hehehe!!"_cp);
  } else if (weight < 100.0f) {
    typeOneOf(stage, "Maaşşallaaah! damızlıkmısın? hangi çiftlikte yetiştin? keh!keh!keh!!."_cp,
              "Lütfen, oturduğun koltuk sağlam kalsın!"_cp);
  } else if (weight > 99.0f) {
    typeOneOf(stage, "Duba! dikkat et benim üstüme düşme!"_cp,
              "Anlamıştım... 2 saattir klavyenin anasını ağlattın"_cp);
  }
}

}  // namespace tilkicano

// The height in centimetres: a chain of strict thresholds picks the remark,
// and a height above 209 is scolded and asked again.
#include "conversation/sections.h"

namespace tilkicano {

/// Asks the height until an answer of at most 209 is given, typing the remark
/// of the first band each answer falls in; the question is typed again each time.
void askHeight(Stage& stage) {
  Persona& persona = stage.persona;
  for (;;) {
    persona.typeLine("boyun kaç cm senin?"_cp);
    const float height = stage.console.readNumber("");

    if (height < 100.0f) {
      persona.typeLine("Deden pigmelerin hangi kavminden lan?"_cp);
      return;
    }
    if (height < 150.0f) {
      persona.typeLine(
          "Kısa boylu olman önemli diil, diyeceğimi sanıyorsan yanılıyorsun pis cüce!"_cp);
      return;
    }
    if (height < 170.0f) {
      persona.typeLine("Bacaklarına biraz gübre ektir. Faydası olur. kah!kih!koh!"_cp);
      return;
    }
    if (height < 190.0f) {
      persona.typeLine("iyi... bana ne... sorduk mu?!"_cp);
      return;
    }
    if (height < 210.0f) {
      persona.typeLine("Oha! fasülye sırığı!"_cp);
      return;
    }
    if (!(height > 209.0f)) return;
    persona.typeLine("Yok deve!! kaç santim dedik, milim demedik!"_cp);
  }
}

}  // namespace tilkicano

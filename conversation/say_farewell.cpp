// The good-bye: the user's name with an endearing suffix, once for every
// vowel class found in the name's last three letters.
#include <array>
#include <string>

#include "conversation/sections.h"
#include "conversation/vowel_classes.h"

namespace tilkicano {
namespace {

/// The suffix and the parting line of one vowel class.
struct Goodbye {
  std::string suffix;
  std::string line;
};

/// The good-byes of the four vowel classes, in class order.
const std::array<Goodbye, kVowelClassCount>& goodbyes() {
  static const std::array<Goodbye, kVowelClassCount> all = {{
      {"ciğim..."_cp, "Ben çok sıkıldım. Hadi bakiim ikile..."_cp},
      {"cığım..."_cp, "ortamın amına kodun. siktir!.."_cp},
      {"cüğüm..."_cp, "inşallah bidaha karşılaşmayız."_cp},
      {"cuğum..."_cp, "Muhabbetin baydı. Bundan sonra seyrek görüşelim."_cp},
  }};
  return all;
}

}  // namespace

/// Says good-bye by name once for each vowel class the name's ending letters
/// match, in class order; writes nothing when none matches.
void sayFarewell(Stage& stage) {
  const std::string& name = stage.state.name;
  const std::string endings = endingLetters(name);
  for (std::size_t vowelClass = 0; vowelClass < kVowelClassCount; ++vowelClass) {
    if (!vowelClassMatches(vowelClass, endings)) continue;
    const Goodbye& goodbye = goodbyes()[vowelClass];
    stage.console.print("neyse "_cp);
    stage.console.print(name);
    stage.console.printLine(goodbye.suffix);
    stage.persona.typeLine(goodbye.line);
  }
}

}  // namespace tilkicano

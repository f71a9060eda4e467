// The hometown: asked by name, then mocked once for every vowel class found
// in its last three letters, with the suffixes that class takes.
#include <string>

#include "conversation/sections.h"
#include "conversation/vowel_classes.h"

namespace tilkicano {
namespace {

/// The remark of one vowel class (0..3) on the hometown, suffixes included.
void mockHometown(Stage& stage, std::size_t vowelClass, const std::string& hometown) {
  Console& console = stage.console;
  Persona& persona = stage.persona;
  switch (vowelClass) {
    case 0:  // "i", "e"
      console.print("nea!? "_cp);
      console.print(hometown);
      console.printLine("den"_cp);
      persona.typeLine("      adam çıkmaz ki beah!!!  hihöhöhö!!"_cp);
      break;
    case 1:  // "ı", "a": the hometown stands on the row below the typed words
      persona.typeLine("naaaber pis "_cp);
      console.print(hometown);
      console.printLine("lı!"_cp);
      break;
    case 2:  // "ö", "ü"
      console.print("heheheh!"_cp);
      console.print(hometown);
      console.printLine("den"_cp);
      persona.typeLine(" top çıkarmış diyolar!?!"_cp);
      break;
    case 3:  // "o", "u"
      console.print("madem "_cp);
      console.print(hometown);
      console.printLine("lusun,"_cp);
      persona.typeLine(" buralara ne b*k yemeye geldin?! Ayrıca "_cp);
      console.print(hometown);
      console.printLine("dan"_cp);
      persona.typeLine("   adam falan çıkmaz!"_cp);
      break;
    default: break;
  }
}

}  // namespace

/// Asks the hometown by the user's name and gives one remark for each vowel
/// class its ending letters match, in class order; none when none matches.
void askHometown(Stage& stage) {
  Console& console = stage.console;
  console.print("memleket nere "_cp);
  console.print(stage.state.name);
  console.printLine("?"_cp);
  const std::string hometown = console.readLine("");

  const std::string endings = endingLetters(hometown);
  for (std::size_t vowelClass = 0; vowelClass < kVowelClassCount; ++vowelClass) {
    if (vowelClassMatches(vowelClass, endings)) mockHometown(stage, vowelClass, hometown);
  }
}

}  // namespace tilkicano

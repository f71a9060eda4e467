// The nickname offer: a short name made from the first letters of the name,
// then the question how the user is.
#include <string>
#include <string_view>

#include "conversation/answers.h"
#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// The first two characters of a name that begins with a lowercase vowel,
/// else the first three; the whole name when it is shorter. Uppercase vowels
/// count as other characters.
std::string_view nicknameStem(std::string_view name) {
  static const std::string vowels = "aeiuoöıü"_cp;
  const bool vowelFirst = !name.empty() && vowels.find(name.front()) != std::string::npos;
  return name.substr(0, vowelFirst ? 2 : 3);
}

}  // namespace

/// Offers the nickname (stem + "oş") on one plain line, reacts to the answer
/// ("e" is yes, anything else no), laughs, and asks how the user is.
void askNickname(Stage& stage) {
  Console& console = stage.console;
  const std::string& name = stage.state.name;
  const std::string_view stem = nicknameStem(name);

  console.print(name);
  console.print(", sana kısaca "_cp);
  console.print(stem);
  console.printLine("oş diyebilirmiyim??"_cp);
  const std::string answer = console.readLine("(e/h)");
  if (isExactYes(answer)) {
    stage.persona.typeLine("iyi... ama ben demek istemiyorum!"_cp);
  } else {
    // The nickname three times, each with its own trailing blank.
    const std::string chant = "oş! "_cp;
    console.print(stem);
    console.print(chant);
    console.print(stem);
    console.print(chant);
    console.print(stem);
    console.printLine(chant);
  }
  stage.persona.laugh();

  stage.persona.typeLine("nasılsınız lan "_cp);
  console.print(name);
  console.printLine("?");
}

}  // namespace tilkicano

// The name: read once, scolded when it starts with a rude word, teased when
// it is long or very short, and echoed.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// Whether the name begins with one of the rude words, or is "liboş" itself.
/// A word is matched on the name's first characters only, so a name shorter
/// than the word never matches; letter case counts.
bool isRudeName(std::string_view name) {
  static const std::array<std::string, 10> rudeStarts = {
      "am"_cp,  "göt"_cp, "sik"_cp, "yar"_cp,  "piç"_cp,
      "ebe"_cp, "bok"_cp, "pez"_cp, "oros"_cp, "çük"_cp,
  };
  for (const std::string& start : rudeStarts) {
    if (name.starts_with(start)) return true;
  }
  return name == "liboş"_cp;
}

/// One of the three rude reactions, chosen right after a reseed.
void scoldRudeName(Stage& stage) {
  static const std::array<std::string, 3> reactions = {
      "a... aaa! terbiyesiz! ağzına sıçarım senin pezevenk! göt oğlanı liboş! zurnik!"_cp,
      "hiii! git bakim ağzına biber sür gel!!!"_cp,
      "anan baban doğduğuna pek sevinmemişler galiba!!!"_cp,
  };
  stage.random.reseed();
  const int r = stage.random.below(3) + 1;
  stage.persona.typeLine(reactions[static_cast<std::size_t>(r - 1)]);
}

/// The remark on a name of eight characters or more; the pair is drawn
/// from the running sequence, without a reseed.
void remarkOnLongName(Stage& stage) {
  stage.persona.typeLine("maaşşallaaaah!"_cp);
  if (stage.random.below(2) == 0) {
    stage.persona.typeLine("nüfus memuru ananı babanı pek sevmiyomuş galiba!!!"_cp);
  } else {
    stage.persona.typeLine("adın nüfus cüzdanına nası sığıyo senin?"_cp);
  }
  stage.persona.laugh();
}

/// The remark on a name of at most two characters: its length on a row of
/// its own, then the persona stumbles over it.
void remarkOnShortName(Stage& stage) {
  Console& console = stage.console;
  const std::string& name = stage.state.name;
  // The first character, or nothing for the empty name.
  const std::string_view first = std::string_view(name).substr(0, 1);

  stage.persona.typeLine("Uzak doğudan mısın yoksa başka bir gezegenden mi?"_cp);
  console.printNumberLine(static_cast<std::int16_t>(name.size()));
  stage.persona.typeLine(" harfli ismini biraz zor telafuz ediyorum da..."_cp);
  stage.persona.pause();
  console.print(first);
  console.printLine("...      "_cp);
  stage.persona.pause();
  console.print(first);
  console.print("h"_cp);
  console.print(name);
  console.printLine("!!!"_cp);
  stage.persona.pause();
  stage.persona.typeLine("eee.. olmadı galiba... hehehehehee!"_cp);
}

}  // namespace

/// Reads the user's name into the dialog state (the answer exactly as
/// readLine gives it, never changed afterwards), reacts to it and echoes it.
void askName(Stage& stage) {
  stage.state.name = stage.console.readLine("");
  const std::string& name = stage.state.name;

  if (isRudeName(name)) scoldRudeName(stage);
  stage.console.newLine();
  if (name.size() > 7) {
    remarkOnLongName(stage);
  } else if (name.size() < 3) {
    remarkOnShortName(stage);
  }
  stage.console.print(name);
  stage.console.printLine("..."_cp);
}

}  // namespace tilkicano

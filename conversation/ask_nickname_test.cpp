// The nickname run in memory against whole screen rows: the stem of the
// name, the reaction to the answer and the question that follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/persona_lines.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

TEST(AskNickname, StemOfTwoAfterALowercaseVowelElseThree) {
  struct Case {
    const char* name;
    const char* answer;
    Rows rows;
  };
  // clang-format off
  const Case cases[] = {
      {"ali", "e",
       {"ali, sana kısaca aloş diyebilirmiyim??", "(e/h)? e",
        "iyi... ama ben demek istemiyorum!", kLaughs[3], "nasılsınız lan", "ali?"}},
      {"ali", "evet",
       {"ali, sana kısaca aloş diyebilirmiyim??", "(e/h)? evet", "aloş! aloş! aloş!",
        kLaughs[3], "nasılsınız lan", "ali?"}},
      {"Ali", "E",
       {"Ali, sana kısaca Alioş diyebilirmiyim??", "(e/h)? E", "Alioş! Alioş! Alioş!",
        kLaughs[3], "nasılsınız lan", "Ali?"}},
      {"Ömer", "",
       {"Ömer, sana kısaca Ömeoş diyebilirmiyim??", "(e/h)?", "Ömeoş! Ömeoş! Ömeoş!",
        kLaughs[3], "nasılsınız lan", "Ömer?"}},
      {"Mehmet", "h",
       {"Mehmet, sana kısaca Mehoş diyebilirmiyim??", "(e/h)? h", "Mehoş! Mehoş! Mehoş!",
        kLaughs[3], "nasılsınız lan", "Mehmet?"}},
      // The Turkish lowercase vowels count as vowels; the dotted capital does not.
      {"ömer", "h",
       {"ömer, sana kısaca ömoş diyebilirmiyim??", "(e/h)? h", "ömoş! ömoş! ömoş!",
        kLaughs[3], "nasılsınız lan", "ömer?"}},
      {"ılgaz", "h",
       {"ılgaz, sana kısaca ıloş diyebilirmiyim??", "(e/h)? h", "ıloş! ıloş! ıloş!",
        kLaughs[3], "nasılsınız lan", "ılgaz?"}},
      {"ümit", "h",
       {"ümit, sana kısaca ümoş diyebilirmiyim??", "(e/h)? h", "ümoş! ümoş! ümoş!",
        kLaughs[3], "nasılsınız lan", "ümit?"}},
      {"İlker", "h",
       {"İlker, sana kısaca İlkoş diyebilirmiyim??", "(e/h)? h", "İlkoş! İlkoş! İlkoş!",
        kLaughs[3], "nasılsınız lan", "İlker?"}},
      // Shorter than the stem: the whole name.
      {"B", "h",
       {"B, sana kısaca Boş diyebilirmiyim??", "(e/h)? h", "Boş! Boş! Boş!", kLaughs[3],
        "nasılsınız lan", "B?"}},
      {"", "h",
       {", sana kısaca oş diyebilirmiyim??", "(e/h)? h", "oş! oş! oş!", kLaughs[3],
        "nasılsınız lan", "?"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name '") + c.name + "', answer '" + c.answer + "'");
    ScriptRun run;
    run.state.name = toCp857(c.name);
    run.type(std::string(c.answer) + "\r");
    EXPECT_TRUE(run.run(askNickname));
    EXPECT_EQ(run.usedRows(), c.rows);
  }
}

}  // namespace
}  // namespace tilkicano

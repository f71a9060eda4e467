// The name section run in memory: what the user sees row by row, and how
// many values it draws from the random source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/persona_lines.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

const char* const kTerbiyesizLine =
    "a... aaa! terbiyesiz! ağzına sıçarım senin pezevenk! göt oğlanı liboş! zurnik!";
const char* const kBiberLine = "hiii! git bakim ağzına biber sür gel!!!";
const char* const kSevinmemislerLine = "anan baban doğduğuna pek sevinmemişler galiba!!!";
const char* const kMemurLine = "nüfus memuru ananı babanı pek sevmiyomuş galiba!!!";
const char* const kCuzdanLine = "adın nüfus cüzdanına nası sığıyo senin?";

const char* const kUzakLine = "Uzak doğudan mısın yoksa başka bir gezegenden mi?";
const char* const kHarfliLine = " harfli ismini biraz zor telafuz ediyorum da...";
const char* const kOlmadiLine = "eee.. olmadı galiba... hehehehehee!";
// The short-name remark types three lines (131 characters) and pauses three
// times, one draw each.
constexpr long kShortRemarkDraws = 49 + 47 + 35 + 3;

TEST(AskName, NamesWithoutARudeStartAreMeasuredInCodePageCharacters) {
  struct Case {
    const char* typed;
    Rows rows;
    long draws;
  };
  // clang-format off
  const Case cases[] = {
      // Empty: the number row shows 0 and the printed rows hold no letter.
      {"\r", {"?", "", kUzakLine, " 0", kHarfliLine, "...", "h!!!", kOlmadiLine, "..."},
       kShortRemarkDraws},
      // One letter cannot match the two-letter rude start.
      {"a\r", {"? a", "", kUzakLine, " 1", kHarfliLine, "a...", "aha!!!", kOlmadiLine, "a..."},
       kShortRemarkDraws},
      {"Bo\r",
       {"? Bo", "", kUzakLine, " 2", kHarfliLine, "B...", "BhBo!!!", kOlmadiLine, "Bo..."},
       kShortRemarkDraws},
      // Three to seven characters: neither remark, no draw.
      {"Ali\r", {"? Ali", "", "Ali..."}, 0},
      {"Amca\r", {"? Amca", "", "Amca..."}, 0},
      {"Çağrı\r", {"? Çağrı", "", "Çağrı..."}, 0},
      {"Mustafa\r", {"? Mustafa", "", "Mustafa..."}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptRun run;
    run.type(c.typed);
    ASSERT_TRUE(run.run(askName));
    EXPECT_EQ(run.usedRows(), c.rows);
    EXPECT_EQ(run.random.draws(), c.draws);
  }
}

TEST(AskName, TheNameIsKeptInCodePage857ExactlyAsAnswered) {
  ScriptRun run;
  run.type("  Çağrı Işık \r");
  ASSERT_TRUE(run.run(askName));
  EXPECT_EQ(run.state.name, "Çağrı Işık"_cp);
  EXPECT_EQ(run.state.name.size(), 10u);
}

TEST(AskName, RudeStartsAreTestedCaseSensitivelyOnTheFirstCharacters) {
  struct Case {
    const char* name;
    bool rude;
  };
  // Every name has 3 to 7 characters, so only the rude test shows: at
  // 12:00:00 the reseed picks the biber line.
  // clang-format off
  const Case cases[] = {
      {"amele", true},    {"götçü", true},  {"sikke", true},   {"yarım", true},
      {"piçoz", true},    {"ebelik", true}, {"boksör", true},  {"pezo", true},
      {"liboş", true},    {"orosko", true}, {"çükü", true},
      {"Amele", false},   {"gotik", false}, {"sıkıntı", false}, {"Yarım", false},
      {"pic", false},     {"Ebru", false},  {"bo k", false},   {"peZo", false},
      {"liboşum", false}, {"oro", false},   {"çukur", false},  {"Çükü", false},
      {"mam", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run({12, 0, 0, 0});
    run.type(std::string(c.name) + "\r");
    ASSERT_TRUE(run.run(askName));
    const std::string echo = std::string(c.name) + "...";
    const std::string prompt = std::string("? ") + c.name;
    if (c.rude) {
      EXPECT_EQ(run.usedRows(), (Rows{prompt, kBiberLine, "", echo}));
    } else {
      EXPECT_EQ(run.usedRows(), (Rows{prompt, "", echo}));
    }
  }
}

TEST(AskName, RudeShortNameAmAt12h00m00sGetsTheBiberLineThenTheShortRemark) {
  ScriptRun run({12, 0, 0, 0});
  run.type("am\r");
  ASSERT_TRUE(run.run(askName));
  EXPECT_EQ(run.usedRows(), (Rows{"? am", kBiberLine, "", kUzakLine, " 2", kHarfliLine, "a...",
                                  "aham!!!", kOlmadiLine, "am..."}));
  // One draw for the reaction after the reseed, one per character of it.
  EXPECT_EQ(run.random.draws(), 1 + 39 + kShortRemarkDraws);
}

TEST(AskName, RudeWholeNameLibosAt12h00m01sGetsTheTerbiyesizLine) {
  ScriptRun run({12, 0, 1, 0});
  run.type("liboş\r");
  ASSERT_TRUE(run.run(askName));
  EXPECT_EQ(run.usedRows(), (Rows{"? liboş", kTerbiyesizLine, "", "liboş..."}));
  EXPECT_EQ(run.random.draws(), 1 + 78);
}

TEST(AskName, LongNameLiboscanFromTheUnseededSequenceGetsTheMemurLine) {
  // Not rude (only the whole name "liboş" is), eight characters: the pair is
  // the 15th value of the unseeded sequence, right after "maaşşallaaaah!";
  // the 14th and the 16th would pick the other line. The laugh reseeds from
  // 12:00:00.
  ScriptRun run({12, 0, 0, 0});
  run.type("liboşcan\r");
  ASSERT_TRUE(run.run(askName));
  EXPECT_EQ(run.usedRows(),
            (Rows{"? liboşcan", "", "maaşşallaaaah!", kMemurLine, kLaughs[3], "liboşcan..."}));
  EXPECT_EQ(run.random.draws(), 14 + 1 + 50 + 1 + 14);
}

TEST(AskName, RudeLongNameYarenlerAt09h05m00sGetsTheSevinmemislerLineAndTheCuzdanLine) {
  // The pair follows the reaction's draws without a second reseed.
  ScriptRun run({9, 5, 0, 0});
  run.type("yarenler\r");
  ASSERT_TRUE(run.run(askName));
  EXPECT_EQ(run.usedRows(), (Rows{"? yarenler", kSevinmemislerLine, "", "maaşşallaaaah!",
                                  kCuzdanLine, kLaughs[3], "yarenler..."}));
  EXPECT_EQ(run.random.draws(), 1 + 48 + 14 + 1 + 39 + 1 + 14);
}

TEST(AskName, ANameOfSeventyEightCharactersPutsTheEchoDotsOnTheNextRow) {
  // The echo is the name and then "..." as two items: the dots do not fit
  // behind the name and move to the next row. The typed line itself ends in
  // the last column, so the editor rests on the row below, which stays empty
  // before the empty row of the section. State 0 picks the memur line.
  const std::string name(78, 'x');
  ScriptRun run({12, 0, 0, 0});
  run.random.setState(0);
  run.type(name + "\r");
  ASSERT_TRUE(run.run(askName));
  EXPECT_EQ(run.usedRows(),
            (Rows{"? " + name, "", "", "maaşşallaaaah!", kMemurLine, kLaughs[3], name, "..."}));
}

}  // namespace
}  // namespace tilkicano

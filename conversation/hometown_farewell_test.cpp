// The hometown remarks and the good-bye run in memory, and the ending letters
// their suffixes follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

TEST(EndingLetters, TheLastThreeCodePageCharactersOrTheWholeText) {
  struct Case {
    const char* text;
    const char* endings;
  };
  const Case cases[] = {
      {"İzmir", "mir"}, {"Ürgüp", "güp"}, {"Gümüşhane", "ane"}, {"Iğdır", "dır"},
      {"Ali", "Ali"},   {"Of", "Of"},     {"a", "a"},           {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(endingLetters(toCp857(c.text)), toCp857(c.endings));
  }
}

const char* const kClass1Line = "      adam çıkmaz ki beah!!!  hihöhöhö!!";
const char* const kClass2Line = "naaaber pis";  // its trailing blank is not on the row
const char* const kClass3Line = " top çıkarmış diyolar!?!";
const char* const kClass4Line = " buralara ne b*k yemeye geldin?! Ayrıca";  // and a trailing blank
const char* const kClass4Last = "   adam falan çıkmaz!";
// Characters typed per remark, one draw each.
constexpr long kClass1Draws = 40;
constexpr long kClass2Draws = 12;
constexpr long kClass3Draws = 24;
constexpr long kClass4Draws = 40 + 21;

TEST(AskHometown, EveryVowelClassOfTheEndingLettersGivesItsRemarkInOrder) {
  struct Case {
    const char* typed;
    Rows remarks;  // the rows after the question and the answer
    long draws;
  };
  // clang-format off
  const Case cases[] = {
      {"Ankara\r", {kClass2Line, "Ankaralı!"}, kClass2Draws},
      {"İzmir\r", {"nea!? İzmirden", kClass1Line}, kClass1Draws},
      {"Ürgüp\r", {"heheheh!Ürgüpden", kClass3Line}, kClass3Draws},
      // "o" and "u" both occur, the class still speaks once.
      {"Bolu\r", {"madem Bolulusun,", kClass4Line, "Boludan", kClass4Last}, kClass4Draws},
      // Only the last three letters count: the "a" of İstanbul is too early.
      {"İstanbul\r", {"madem İstanbullusun,", kClass4Line, "İstanbuldan", kClass4Last},
       kClass4Draws},
      {"Gümüşhane\r", {"nea!? Gümüşhaneden", kClass1Line, kClass2Line, "Gümüşhanelı!"},
       kClass1Draws + kClass2Draws},
      // The dotless ı is class 2, not class 1.
      {"Iğdır\r", {kClass2Line, "Iğdırlı!"}, kClass2Draws},
      {"of\r", {"madem oflusun,", kClass4Line, "ofdan", kClass4Last}, kClass4Draws},
      // Uppercase vowels never match.
      {"ANKARA\r", {}, 0},
      {"Of\r", {}, 0},
      {"\r", {}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptRun run;
    run.state.name = "Ali"_cp;
    run.type(c.typed);
    ASSERT_TRUE(run.run(askHometown));
    std::string answer(c.typed);
    answer.pop_back();  // the Enter
    Rows rows = {"memleket nere Ali?", answer.empty() ? "?" : "? " + answer};
    rows.insert(rows.end(), c.remarks.begin(), c.remarks.end());
    EXPECT_EQ(run.usedRows(), rows);
    EXPECT_EQ(run.random.draws(), c.draws);
    EXPECT_EQ(run.state.name, "Ali"_cp);
  }
}

TEST(AskHometown, TheQuestionCarriesTheNameAsItIs) {
  struct Case {
    const char* name;
    const char* question;
  };
  const Case cases[] = {
      {"Çağrı", "memleket nere Çağrı?"},
      {"", "memleket nere ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    run.state.name = toCp857(c.name);
    run.type("\r");
    ASSERT_TRUE(run.run(askHometown));
    EXPECT_EQ(run.usedRows(), (Rows{c.question, "?"}));
  }
}

const char* const kGoodbye1 = "Ben çok sıkıldım. Hadi bakiim ikile...";
const char* const kGoodbye2 = "ortamın amına kodun. siktir!..";
const char* const kGoodbye3 = "inşallah bidaha karşılaşmayız.";
const char* const kGoodbye4 = "Muhabbetin baydı. Bundan sonra seyrek görüşelim.";

TEST(SayFarewell, EveryVowelClassOfTheNamesEndingLettersSaysGoodbyeInOrder) {
  struct Case {
    const char* name;
    Rows rows;
    long draws;
  };
  const Case cases[] = {
      {"Ali", {"neyse Aliciğim...", kGoodbye1}, 38},
      {"Hakan", {"neyse Hakancığım...", kGoodbye2}, 30},
      {"Gönül", {"neyse Gönülcüğüm...", kGoodbye3}, 30},
      {"Oğuz", {"neyse Oğuzcuğum...", kGoodbye4}, 48},
      {"Sue", {"neyse Sueciğim...", kGoodbye1, "neyse Suecuğum...", kGoodbye4}, 38 + 48},
      {"İsmail", {"neyse İsmailciğim...", kGoodbye1, "neyse İsmailcığım...", kGoodbye2}, 38 + 30},
      // Only the last three letters count: the "u" of Abdullah is too early.
      {"Abdullah", {"neyse Abdullahcığım...", kGoodbye2}, 30},
      {"Bo", {"neyse Bocuğum...", kGoodbye4}, 48},
      // Uppercase vowels never match; between them these hold all eight.
      {"ALİ", {}, 0},
      {"IŞIK", {}, 0},
      {"EMRE", {}, 0},
      {"ATO", {}, 0},
      {"KÖŞK", {}, 0},
      {"ÖZGÜR", {}, 0},
      {"UĞUR", {}, 0},
      {"xyz", {}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    run.state.name = toCp857(c.name);
    ASSERT_TRUE(run.run(sayFarewell));
    EXPECT_EQ(run.usedRows(), c.rows);
    EXPECT_EQ(run.random.draws(), c.draws);
  }
}

}  // namespace
}  // namespace tilkicano

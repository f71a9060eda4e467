// The hometown remarks run in memory, one for each vowel class of the
// ending letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

const char* const kClass0Line = "      adam çıkmaz ki beah!!!  hihöhöhö!!";
const char* const kClass1Line = "naaaber pis";  // its trailing blank is not on the row
const char* const kClass2Line = " top çıkarmış diyolar!?!";
const char* const kClass3Line = " buralara ne b*k yemeye geldin?! Ayrıca";  // and a trailing blank
const char* const kClass3Last = "   adam falan çıkmaz!";
// Characters typed per remark, one draw each.
constexpr long kClass0Draws = 40;
constexpr long kClass1Draws = 12;
constexpr long kClass2Draws = 24;
constexpr long kClass3Draws = 40 + 21;

TEST(AskHometown, EveryVowelClassOfTheEndingLettersGivesItsRemarkInOrder) {
  struct Case {
    const char* typed;
    Rows remarks;  // the rows after the question and the answer
    long draws;
  };
  // clang-format off
  const Case cases[] = {
      {"Ankara\r", {kClass1Line, "Ankaralı!"}, kClass1Draws},
      {"İzmir\r", {"nea!? İzmirden", kClass0Line}, kClass0Draws},
      {"Ürgüp\r", {"heheheh!Ürgüpden", kClass2Line}, kClass2Draws},
      // "o" and "u" both occur, the class still speaks once.
      {"Bolu\r", {"madem Bolulusun,", kClass3Line, "Boludan", kClass3Last}, kClass3Draws},
      // Only the last three letters count: the "a" of İstanbul is too early.
      {"İstanbul\r", {"madem İstanbullusun,", kClass3Line, "İstanbuldan", kClass3Last},
       kClass3Draws},
      {"Gümüşhane\r", {"nea!? Gümüşhaneden", kClass0Line, kClass1Line, "Gümüşhanelı!"},
       kClass0Draws + kClass1Draws},
      // The dotless ı is class 1, not class 0.
      {"Iğdır\r", {kClass1Line, "Iğdırlı!"}, kClass1Draws},
      {"of\r", {"madem oflusun,", kClass3Line, "ofdan", kClass3Last}, kClass3Draws},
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

}  // namespace
}  // namespace tilkicano

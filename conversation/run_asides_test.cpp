// The asides run in memory against whole screen rows: none, or all five
// with each kind of answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/persona_lines.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// At this time the reseed makes all five coin tosses 0.
TEST(RunAsides, NoAsidesAt12h00m01s03) {
  const TimeOfDay time{12, 0, 1, 3};
  ScriptRun run(time);
  run.state.name = "ali"_cp;
  EXPECT_TRUE(run.run(runAsides));  // no question: there are no keys to read
  EXPECT_EQ(run.usedRows(), Rows{});
  // The pause and one toss per aside, all after the one reseed.
  EXPECT_EQ(run.random.draws(), 6);
  EXPECT_EQ(run.random.state(), stateAfter(time, 0, 6));
  EXPECT_EQ(run.waiter.waits, 1);
}

// At this time all five tosses come up 1, whether the questions get "e" or
// another answer; only the exact "e" is a yes. Aside D takes the same answer
// and ignores it.
TEST(RunAsides, AllFiveAsidesAt12h00m08s88) {
  struct Case {
    std::string answer;
    const char* eyes;    // the reaction of aside B
    const char* money;   // of aside C
    const char* number;  // of aside E
    int laughs[5];       // the laughter line closing each aside
  };
  const char* const eyesNo = "doğrudur. çünkü gözlerin güzel diil!";
  const char* const moneyNo = "iyi... zaten Ay'da sağlıklı çalışabileceğini sanmıyordum.";
  const char* const numberNo = "bi sayıyı tutamadın allah belanı versin";
  const Case cases[] = {
      {"e", "yalan söylemiş!", "o zaman Ay'a gitmen lazım...", "şimdi de bırak!", {1, 2, 5, 2, 5}},
      {"E", eyesNo, moneyNo, numberNo, {1, 3, 1, 2, 3}},
      {"evet", eyesNo, moneyNo, numberNo, {1, 3, 1, 2, 3}},
      {"", eyesNo, moneyNo, numberNo, {1, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    const std::string hinted = c.answer.empty() ? "(e/h)?" : "(e/h)? " + c.answer;
    const std::string plain = c.answer.empty() ? "?" : "? " + c.answer;
    const Rows expected = {
        "geri zekalı taklidi yap bakiim...",
        "Tamam tamam bukadar yeter!!!",
        kLaughs[c.laughs[0]],
        "ali!",
        "sana gözlerinin çok güzel olduğunu söyleyen olmuşmuydu hiç?",
        hinted,
        c.eyes,
        kLaughs[c.laughs[1]],
        "yavrum",
        "ali",
        "ayda 50 milyon kazanmak istermisin?",
        hinted,
        c.money,
        kLaughs[c.laughs[2]],
        "ali",
        "adı nerden geliyo?",
        plain,
        "üüüü! baya uzaktan geliyomuş!",
        kLaughs[c.laughs[3]],
        "ali",
        "bi sayı tut.",
        "tuttunmu (e/h)",
        plain,
        c.number,
        kLaughs[c.laughs[4]],
    };
    ScriptRun run({12, 0, 8, 88}, 80, 80);
    run.state.name = "ali"_cp;
    for (int question = 0; question < 4; ++question) run.type(c.answer + "\r");
    EXPECT_TRUE(run.run(runAsides));
    EXPECT_EQ(run.usedRows(), expected);
    EXPECT_TRUE(run.keyboard.exhausted());
  }
}

}  // namespace
}  // namespace tilkicano

// The asides and the nickname, run in memory against whole screen rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// The five laughter lines as they stand on the screen, by their pick 1..5.
const char* const kLaugh[6] = {
    "",
    "eki!eki!eki!  köh!köh!köh! ayy nekadar neşeliyim!!",
    "neee? hahhahahahhahhhhayyyy!!  kafadan kopardım gene!!   hehe!",
    "he he he he...",
    "hahahaha!! ay ben ölmiiim emi!",
    "kah!keh!koh!küh!  hahahahaha!!! hihihihi!!  ve de  hohoho!",
};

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
        kLaugh[c.laughs[0]],
        "ali!",
        "sana gözlerinin çok güzel olduğunu söyleyen olmuşmuydu hiç?",
        hinted,
        c.eyes,
        kLaugh[c.laughs[1]],
        "yavrum",
        "ali",
        "ayda 50 milyon kazanmak istermisin?",
        hinted,
        c.money,
        kLaugh[c.laughs[2]],
        "ali",
        "adı nerden geliyo?",
        plain,
        "üüüü! baya uzaktan geliyomuş!",
        kLaugh[c.laughs[3]],
        "ali",
        "bi sayı tut.",
        "tuttunmu (e/h)",
        plain,
        c.number,
        kLaugh[c.laughs[4]],
    };
    ScriptRun run({12, 0, 8, 88}, 80, 80);
    run.state.name = "ali"_cp;
    for (int question = 0; question < 4; ++question) run.type(c.answer + "\r");
    EXPECT_TRUE(run.run(runAsides));
    EXPECT_EQ(run.usedRows(), expected);
    EXPECT_TRUE(run.keyboard.exhausted());
  }
}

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
        "iyi... ama ben demek istemiyorum!", kLaugh[3], "nasılsınız lan", "ali?"}},
      {"ali", "evet",
       {"ali, sana kısaca aloş diyebilirmiyim??", "(e/h)? evet", "aloş! aloş! aloş!",
        kLaugh[3], "nasılsınız lan", "ali?"}},
      {"Ali", "E",
       {"Ali, sana kısaca Alioş diyebilirmiyim??", "(e/h)? E", "Alioş! Alioş! Alioş!",
        kLaugh[3], "nasılsınız lan", "Ali?"}},
      {"Ömer", "",
       {"Ömer, sana kısaca Ömeoş diyebilirmiyim??", "(e/h)?", "Ömeoş! Ömeoş! Ömeoş!",
        kLaugh[3], "nasılsınız lan", "Ömer?"}},
      {"Mehmet", "h",
       {"Mehmet, sana kısaca Mehoş diyebilirmiyim??", "(e/h)? h", "Mehoş! Mehoş! Mehoş!",
        kLaugh[3], "nasılsınız lan", "Mehmet?"}},
      // The Turkish lowercase vowels count as vowels; the dotted capital does not.
      {"ömer", "h",
       {"ömer, sana kısaca ömoş diyebilirmiyim??", "(e/h)? h", "ömoş! ömoş! ömoş!",
        kLaugh[3], "nasılsınız lan", "ömer?"}},
      {"ılgaz", "h",
       {"ılgaz, sana kısaca ıloş diyebilirmiyim??", "(e/h)? h", "ıloş! ıloş! ıloş!",
        kLaugh[3], "nasılsınız lan", "ılgaz?"}},
      {"ümit", "h",
       {"ümit, sana kısaca ümoş diyebilirmiyim??", "(e/h)? h", "ümoş! ümoş! ümoş!",
        kLaugh[3], "nasılsınız lan", "ümit?"}},
      {"İlker", "h",
       {"İlker, sana kısaca İlkoş diyebilirmiyim??", "(e/h)? h", "İlkoş! İlkoş! İlkoş!",
        kLaugh[3], "nasılsınız lan", "İlker?"}},
      // Shorter than the stem: the whole name.
      {"B", "h",
       {"B, sana kısaca Boş diyebilirmiyim??", "(e/h)? h", "Boş! Boş! Boş!", kLaugh[3],
        "nasılsınız lan", "B?"}},
      {"", "h",
       {", sana kısaca oş diyebilirmiyim??", "(e/h)? h", "oş! oş! oş!", kLaugh[3],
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

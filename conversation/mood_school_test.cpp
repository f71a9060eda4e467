// The mood and school questions, run in memory against whole screen rows.
// Each reaction hangs on a pick made right after a reseed, so the cases pick
// their reaction by the time of day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// What the reseeds of a fresh run give at these times: the mood's first pick
// (yes reaction), its second pick after a no, and the school pick.
constexpr TimeOfDay k12h00m00s00{12, 0, 0, 0};   // mood yes 1, no 0; school 0
constexpr TimeOfDay k12h00m00s03{12, 0, 0, 3};   // mood yes 0, no 2; school 0
constexpr TimeOfDay k12h00m00s07{12, 0, 0, 7};   // mood no 1; school 1
constexpr TimeOfDay k12h00m00s10{12, 0, 0, 10};  // mood yes 2; school 1

std::size_t chars(const char* utf8) { return toCp857(utf8).size(); }

struct Case {
  const char* label;
  TimeOfDay time;
  std::vector<std::string> keys;  // one answer per line
  Rows rows;
};

ScriptRun& answer(ScriptRun& run, const Case& c) {
  run.state.name = "ali"_cp;
  for (const std::string& line : c.keys) run.type(line + "\r");
  return run;
}

// The first reseed, one pick, the question; the second reseed and pick come
// after the answer, whatever it was.
const long kMoodDrawsBeforeSecondReseed = 1 + static_cast<long>(chars("iyimisin ki (e/h)"));

TEST(AskMood, YesTakesTheFirstPickAt12h00m00s03And00s00And00s10) {
  // clang-format off
  const Case cases[] = {
      {"e, pick 0", k12h00m00s03, {"e"},
       {"iyimisin ki (e/h)", "? e", "iyi iyi... sen iyi olmaya devam et", "ali!",
        "uyu da büyü!"}},
      {"elma, pick 1", k12h00m00s00, {"elma"},
       {"iyimisin ki (e/h)", "? elma", "böyle bir hayatta nasıl iyi oluyorsunuz ki lan", "ali?",
        "bize de söyle yolunu biz de iyi olalım.."}},
      {"evet, pick 2", k12h00m00s10, {"evet"},
       {"iyimisin ki (e/h)", "? evet", "niye iyisin? oturduğun yere bir bak bakiim...",
        "joysitick falan unutmuş olmasınlar?"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptRun run(c.time);
    EXPECT_TRUE(answer(run, c).run(askMood));
    EXPECT_EQ(run.usedRows(), c.rows);
    // After the yes reaction: the second reseed and its pick, and no more.
    EXPECT_EQ(run.random.state(), stateAfter(c.time, run.random.draws() - 1, 1));
  }
}

TEST(AskMood, NoTakesTheSecondPickAt12h00m00s00And00s07And00s03) {
  // clang-format off
  const Case cases[] = {
      {"h, pick 0", k12h00m00s00, {"h"},
       {"iyimisin ki (e/h)", "? h", "bana ne lan! geber!"}},
      {"hmm, pick 1", k12h00m00s07, {"hmm"},
       {"iyimisin ki (e/h)", "? hmm", "iyi iyi allah kötülük versin! he he he !!"}},
      {"hayır, pick 2", k12h00m00s03, {"hayır", "param yok"},
       {"iyimisin ki (e/h)", "? hayır",
        "derdini anlat bana! açıl bana yavrucuum! utanma ben doktorum...",
        "Kötü olmana sebep olan şey nedir", "? param yok", "param yok??",
        "hahahahahahahaha!!! git allasen yaw! dert  ettiğin şeye bak!"}},
      {"hayır, pick 2, no trouble", k12h00m00s03, {"hayır", ""},
       {"iyimisin ki (e/h)", "? hayır",
        "derdini anlat bana! açıl bana yavrucuum! utanma ben doktorum...",
        "Kötü olmana sebep olan şey nedir", "?", "??",
        "hahahahahahahaha!!! git allasen yaw! dert  ettiğin şeye bak!"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptRun run(c.time);
    EXPECT_TRUE(answer(run, c).run(askMood));
    EXPECT_EQ(run.usedRows(), c.rows);
    EXPECT_EQ(run.random.state(), stateAfter(c.time, kMoodDrawsBeforeSecondReseed,
                                             run.random.draws() - kMoodDrawsBeforeSecondReseed));
  }
}

// At 12:00:00.00 both picks would react; these answers are neither yes nor no.
TEST(AskMood, OtherAnswersGetNoReactionAt12h00m00s00) {
  for (const char* other : {"Evet", "E", "Hayır", "tamam", ""}) {
    SCOPED_TRACE(std::string("answer '") + other + "'");
    ScriptRun run(k12h00m00s00);
    run.state.name = "ali"_cp;
    run.type(std::string(other) + "\r");
    EXPECT_TRUE(run.run(askMood));
    const std::string echo = *other ? std::string("? ") + other : "?";
    EXPECT_EQ(run.usedRows(), (Rows{"iyimisin ki (e/h)", echo}));
    EXPECT_EQ(run.random.draws(), kMoodDrawsBeforeSecondReseed + 1);
    EXPECT_EQ(run.random.state(), stateAfter(k12h00m00s00, kMoodDrawsBeforeSecondReseed, 1));
  }
}

// The pause, then the typed question; the reseed and the pick follow the answer.
const long kSchoolDrawsBeforeReseed = 1 + static_cast<long>(chars("       öğrencimisin?"));

TEST(AskSchool, ReactionsByAnswerAndPickAt12h00m00s00PickZeroAnd00s10PickOne) {
  const Rows question = {"neyse... ali", "       öğrencimisin?"};
  // clang-format off
  const Case cases[] = {
      {"yes, pick 0", k12h00m00s00, {"elma"},
       {"? elma", "wah! wah! wah! çok üzüldüm.. ailenin haberi varmı?  ha!haha!!hohoho!!!"}},
      {"yes, pick 1", k12h00m00s10, {"evet"},
       {"? evet", "nerde öğrencisin? okulda mı?? hihohohohhohohooo!!!",
        "espri konuşlandırdım!!"}},
      {"no, pick 0", k12h00m00s00, {"hayır"},
       {"? hayır", "ulan insan en azından askerden yırtmak için öğrenci olur! Ama sen, tıss!"}},
      {"no, pick 1", k12h00m00s10, {"hmm", "mühendis"},
       {"? hmm", "hangi işle meşgulsun o vakit?", "? mühendis",
        "siktir lan göt! cümle alem senin ne mal olduğunu biliyor!"}},
      {"Evet, pick 1", k12h00m00s10, {"Evet"}, {"? Evet"}},
      {"tamam, pick 0", k12h00m00s00, {"tamam"}, {"? tamam"}},
      {"empty, pick 1", k12h00m00s10, {""}, {"?"}},
      {"H, pick 1", k12h00m00s10, {"H"}, {"? H"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptRun run(c.time);
    EXPECT_TRUE(answer(run, c).run(askSchool));
    Rows expected = question;
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(run.usedRows(), expected);
    EXPECT_EQ(run.random.state(), stateAfter(c.time, kSchoolDrawsBeforeReseed,
                                             run.random.draws() - kSchoolDrawsBeforeReseed));
  }
}

// A yes with the pick 1 ends with a pause after its two typed lines.
TEST(AskSchool, YesWithPickOneEndsWithAPauseAt12h00m00s10) {
  ScriptRun run(k12h00m00s10);
  run.state.name = "ali"_cp;
  run.type("e\r");
  EXPECT_TRUE(run.run(askSchool));
  const long typed = static_cast<long>(chars("nerde öğrencisin? okulda mı?? hihohohohhohohooo!!!") +
                                       chars("espri konuşlandırdım!!"));
  // The reseed's pick, the two lines, and the one draw of the closing pause.
  EXPECT_EQ(run.random.draws(), kSchoolDrawsBeforeReseed + 1 + typed + 1);
}

}  // namespace
}  // namespace tilkicano

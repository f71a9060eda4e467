// The mood question run in memory against whole screen rows. Each reaction
// hangs on a pick made right after a reseed, so the cases pick their
// reaction by the time of day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/reaction_cases.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// The first reseed, one pick, the question; the second reseed and pick come
// after the answer, whatever it was.
const long kMoodDrawsBeforeSecondReseed = 1 + static_cast<long>(cp857Length("iyimisin ki (e/h)"));

TEST(AskMood, YesTakesTheFirstPickAt12h00m00s03And00s00And00s10) {
  // clang-format off
  const ReactionCase cases[] = {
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
  for (const ReactionCase& c : cases) {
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
  const ReactionCase cases[] = {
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
  for (const ReactionCase& c : cases) {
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

}  // namespace
}  // namespace tilkicano

// The school question run in memory against whole screen rows. The
// reaction hangs on a pick made right after a reseed, so the cases pick it
// by the time of day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/reaction_cases.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// The pause, then the typed question; the reseed and the pick follow the answer.
const long kSchoolDrawsBeforeReseed = 1 + static_cast<long>(cp857Length("       öğrencimisin?"));

TEST(AskSchool, ReactionsByAnswerAndPickAt12h00m00s00PickZeroAnd00s10PickOne) {
  const Rows question = {"neyse... ali", "       öğrencimisin?"};
  // clang-format off
  const ReactionCase cases[] = {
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
  for (const ReactionCase& c : cases) {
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
  const long typed =
      static_cast<long>(cp857Length("nerde öğrencisin? okulda mı?? hihohohohhohohooo!!!") +
                        cp857Length("espri konuşlandırdım!!"));
  // The reseed's pick, the two lines, and the one draw of the closing pause.
  EXPECT_EQ(run.random.draws(), kSchoolDrawsBeforeReseed + 1 + typed + 1);
}

}  // namespace
}  // namespace tilkicano

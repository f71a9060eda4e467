// The weight section run in memory: each band's remark, and the pairs of
// remarks with the draw that picks one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

const char* const kWeightQuestion = "oldu olcak kilonu da söyle bari... çok umurumda ya...";
constexpr long kWeightQuestionDraws = 53;

TEST(AskWeight, EachWeightBandTypesItsRemarkAndOnlyThePairsDraw) {
  // The pair is decided by the draw right after the question's 53 draws.
  // From state 4 that draw gives 1 and its neighbours give 0; from state 15
  // the other way round; the unseeded sequence gives 1.
  constexpr std::uint32_t kPicksOne = 4;
  constexpr std::uint32_t kPicksZero = 15;
  constexpr std::uint32_t kUnseeded = RandomSource::kInitialState;
  struct WeightCase {
    std::uint32_t state;
    const char* typed;
    const char* echo;
    const char* remark;
    bool drawsForThePair;
  };
  const WeightCase cases[] = {
      {kUnseeded, "39.9\r", "? 39.9", "Havale geçiricen ooolum, git bişiler ye biraz...", true},
      {kPicksZero, "\r", "?", "Rüzgarlı havada dışarı falan çıkma hehehe!", true},
      {kPicksOne, "-5\r", "? -5", "Havale geçiricen ooolum, git bişiler ye biraz...", true},
      {kPicksOne, "40\r", "? 40", "o kadar yemiş yersen ishal de olursuun, kabız da!", false},
      {kPicksOne, "59.9\r", "? 59.9", "o kadar yemiş yersen ishal de olursuun, kabız da!", false},
      {kPicksOne, "60\r", "? 60",
       "sen normalsin o yüzden dalga geçmiicem... noormaal! noormaal! hehehe!!", false},
      {kPicksOne, "80\r", "? 80",
       "Maaşşallaaah! damızlıkmısın? hangi çiftlikte yetiştin? keh!keh!keh!!.", true},
      {kPicksZero, "99.5\r", "? 99.5", "Lütfen, oturduğun koltuk sağlam kalsın!", true},
      {kPicksOne, "100\r", "? 100", "Duba! dikkat et benim üstüme düşme!", true},
      {kPicksZero, "350\r", "? 350", "Anlamıştım... 2 saattir klavyenin anasını ağlattın", true},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptRun run;
    run.random.setState(c.state);
    run.type(c.typed);
    ASSERT_TRUE(run.run(askWeight));
    EXPECT_EQ(run.usedRows(), (std::vector<std::string>{kWeightQuestion, c.echo, c.remark}));
    const long remarkDraws = static_cast<long>(toCp857(c.remark).size());
    EXPECT_EQ(run.random.draws(), kWeightQuestionDraws + (c.drawsForThePair ? 1 : 0) + remarkDraws);
  }
}

}  // namespace
}  // namespace tilkicano

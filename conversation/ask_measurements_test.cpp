// The age, height and weight sections run in memory: the threshold chains
// with fractional answers, the "(e/h)" questions, the repeated questions and
// the weight pairs with their draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// One scripted run for the age and height tests. The rows show each answer behind its prompt, so
// 40 and Enter becomes "? 40"; an empty answer leaves a bare "?" because the expected rows carry
// no trailing blank.
struct Case {
  const char* typed;  // every answer, each ended by Enter
  Rows rows;          // the whole screen down to the last used row
};

// Runs one section on the typed answers; it must return by itself, having
// read every answer.
void expectScreen(void (*section)(Stage&), const Case& c) {
  SCOPED_TRACE(c.typed);
  ScriptRun run;
  run.type(c.typed);
  // A failed ASSERT_TRUE leaves only this helper, so the calling loop still goes on to its
  // remaining cases.
  ASSERT_TRUE(run.run(section));
  EXPECT_TRUE(run.keyboard.exhausted());
  EXPECT_EQ(run.usedRows(), c.rows);
}

const char* const kAgeQuestion = "kaç yaşındasın?";
const char* const kAgeBelow5 = "çok küçükmüşsün be! sen git anan gelsin lan lavuk!";
const char* const kAgeBelow10 = "sütünü içtin mi yavrum?";
// Second remarks of the two bands that ask "(e/h)": the milk pair follows kAgeBelow10, the vote
// pair follows kAgeBelow25.
const char* const kMilkYes = "Beynine pek etkisi olmamış, git biraz da PEPSİ iç!";
const char* const kMilkNo = "bok iç o zaman!";
const char* const kAgeBelow18 = "iyi iyi 18ine pek bişi kalmamış... Uyu da büyü!";
const char* const kAgeBelow25 = "Oy kullanacanmı genç?";
const char* const kVoteYes = "ver de gör ebeninkini!";
const char* const kVoteNo = "Ulan sen ne biçim Tee.Cee vatandaşısın? Hayvan!...";
const char* const kAgeBelow40 = "vayy! naber morruk? Nerde eski programcılar dimi mirim?";
const char* const kAgeBelow60 =
    "Yuh! bayağı yaşlısın... yaşlılar muhattabım diildir.. Git estetik yaptır gel...";
const char* const kAgeBelow99 =
    "Ulan bunak! Klavyeyi nası görüyon? Geber de helvanı yiyelim. hehehe!";
// Overlaps kAgeBelow99: an age strictly between 98 and 99 gets both lines, that one first.
const char* const kAgeAbove98 = "Kafa bulma lan göt!";

// Ages from 5 to below 10 and from 18 to below 25 need a second answer and have their own test.
// Fractions such as 4.9 and 17.9 would change band if the age were rounded first.
TEST(AskAge, EachAgeBandTypesItsRemark) {
  const Case cases[] = {
      {"-3\r", {kAgeQuestion, "? -3", kAgeBelow5}},
      {"\r", {kAgeQuestion, "?", kAgeBelow5}},  // an empty answer is 0
      {"4.9\r", {kAgeQuestion, "? 4.9", kAgeBelow5}},
      {"10\r", {kAgeQuestion, "? 10", kAgeBelow18}},
      {"17.9\r", {kAgeQuestion, "? 17.9", kAgeBelow18}},
      {"25\r", {kAgeQuestion, "? 25", kAgeBelow40}},
      {"39.5\r", {kAgeQuestion, "? 39.5", kAgeBelow40}},
      {"40\r", {kAgeQuestion, "? 40", kAgeBelow60}},
      {"60\r", {kAgeQuestion, "? 60", kAgeBelow99}},
      {"98\r", {kAgeQuestion, "? 98", kAgeBelow99}},
  };
  for (const Case& c : cases) expectScreen(askAge, c);
}

// The whole answer is compared here, unlike in askMood, where evet counts as a yes by its first
// letter. An empty answer takes the no remark. The ages 5, 9.9, 18 and 24.9 also pin the edges of
// both bands.
TEST(AskAge, OnlyTheExactAnswerECountsAsYes) {
  const Case cases[] = {
      {"5\re\r", {kAgeQuestion, "? 5", kAgeBelow10, "(e/h)? e", kMilkYes}},
      {"9.9\rE\r", {kAgeQuestion, "? 9.9", kAgeBelow10, "(e/h)? E", kMilkNo}},
      {"5\revet\r", {kAgeQuestion, "? 5", kAgeBelow10, "(e/h)? evet", kMilkNo}},
      {"5\r\r", {kAgeQuestion, "? 5", kAgeBelow10, "(e/h)?", kMilkNo}},
      {"18\re\r", {kAgeQuestion, "? 18", kAgeBelow25, "(e/h)? e", kVoteYes}},
      {"24.9\rh\r", {kAgeQuestion, "? 24.9", kAgeBelow25, "(e/h)? h", kVoteNo}},
      {"20\revet\r", {kAgeQuestion, "? 20", kAgeBelow25, "(e/h)? evet", kVoteNo}},
      {"20\rE\r", {kAgeQuestion, "? 20", kAgeBelow25, "(e/h)? E", kVoteNo}},
  };
  for (const Case& c : cases) expectScreen(askAge, c);
}

// A scolded age must not end the section: 99, 150 and 4 give three questions and two scoldings
// before the remark below 5.
TEST(AskAge, AnAgeAbove98IsScoldedAndTheQuestionTypedAgain) {
  // clang-format off
  const Case cases[] = {
      // Above 98 and below 99: both lines, then asked again.
      {"98.5\r30\r",
       {kAgeQuestion, "? 98.5", kAgeBelow99, kAgeAbove98, kAgeQuestion, "? 30", kAgeBelow40}},
      // 99 and more: only the scolding, as often as needed.
      {"99\r150\r4\r",
       {kAgeQuestion, "? 99", kAgeAbove98, kAgeQuestion, "? 150", kAgeAbove98, kAgeQuestion,
        "? 4", kAgeBelow5}},
      // The sub-question belongs to the accepted answer only.
      {"1000\r7\re\r",
       {kAgeQuestion, "? 1000", kAgeAbove98, kAgeQuestion, "? 7", kAgeBelow10, "(e/h)? e",
        kMilkYes}},
  };
  // clang-format on
  for (const Case& c : cases) expectScreen(askAge, c);
}

const char* const kHeightQuestion = "boyun kaç cm senin?";
const char* const kHeightBelow100 = "Deden pigmelerin hangi kavminden lan?";
const char* const kHeightBelow150 =
    "Kısa boylu olman önemli diil, diyeceğimi sanıyorsan yanılıyorsun pis cüce!";
const char* const kHeightBelow170 = "Bacaklarına biraz gübre ektir. Faydası olur. kah!kih!koh!";
const char* const kHeightBelow190 = "iyi... bana ne... sorduk mu?!";
const char* const kHeightBelow210 = "Oha! fasülye sırığı!";
const char* const kHeightAbove209 = "Yok deve!! kaç santim dedik, milim demedik!";

// 209.5 and 209.9 are above 209 yet accepted, since the branch below 210 returns first; only from
// 210 on does the loop type the question again.
TEST(AskHeight, EachHeightBandTypesItsRemarkAndAbove209AsksAgain) {
  const Case cases[] = {
      {"\r", {kHeightQuestion, "?", kHeightBelow100}},
      {"99.9\r", {kHeightQuestion, "? 99.9", kHeightBelow100}},
      {"100\r", {kHeightQuestion, "? 100", kHeightBelow150}},
      {"149.9\r", {kHeightQuestion, "? 149.9", kHeightBelow150}},
      {"150\r", {kHeightQuestion, "? 150", kHeightBelow170}},
      {"170\r", {kHeightQuestion, "? 170", kHeightBelow190}},
      {"190\r", {kHeightQuestion, "? 190", kHeightBelow210}},
      {"209.5\r", {kHeightQuestion, "? 209.5", kHeightBelow210}},
      {"210\r180\r",
       {kHeightQuestion, "? 210", kHeightAbove209, kHeightQuestion, "? 180", kHeightBelow190}},
      {"250\r209.9\r",
       {kHeightQuestion, "? 250", kHeightAbove209, kHeightQuestion, "? 209.9", kHeightBelow210}},
  };
  for (const Case& c : cases) expectScreen(askHeight, c);
}

const char* const kWeightQuestion = "oldu olcak kilonu da söyle bari... çok umurumda ya...";
// One draw for each typed character, counted in code page 857, where ö and ç are one byte each. A
// question of another length needs a new count and a new check of the states below, because the
// pair's draw moves with it.
constexpr long kWeightQuestionDraws = 53;

TEST(AskWeight, EachWeightBandTypesItsRemarkAndOnlyThePairsDraw) {
  // The pair is decided by the draw right after the question's 53 draws.
  // From state 4 that draw gives 1 and its neighbours give 0; from state 15
  // the other way round; the unseeded sequence gives 1.
  constexpr std::uint32_t kPicksOne = 4;
  // As the neighbouring draws give the opposite value, one draw too many or too few before the
  // pair shows up as the wrong remark.
  constexpr std::uint32_t kPicksZero = 15;
  constexpr std::uint32_t kUnseeded = RandomSource::kInitialState;
  struct WeightCase {
    std::uint32_t state;
    const char* typed;
    const char* echo;
    const char* remark;
    bool drawsForThePair;
  };
  // A 1 picks the Havale, Maaşşallaaah or Duba line and a 0 its partner, in the bands below 40,
  // from 80 to below 100, and from 100 up. The bands between 40 and 80 have one fixed remark each.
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
    // Set before the run, so that the question's draws start from this state and the pair's draw
    // is the 54th.
    run.random.setState(c.state);
    run.type(c.typed);
    ASSERT_TRUE(run.run(askWeight));
    EXPECT_EQ(run.usedRows(), (Rows{kWeightQuestion, c.echo, c.remark}));
    // Converted first, because typing draws once per code page character and the source text may
    // hold more bytes than that.
    const long remarkDraws = static_cast<long>(toCp857(c.remark).size());
    // The total also catches a pick made in a band without a pair. For 100 it is 53 + 1 + 35 = 89;
    // for 40 it is 53 + 0 + 49 = 102.
    EXPECT_EQ(run.random.draws(), kWeightQuestionDraws + (c.drawsForThePair ? 1 : 0) + remarkDraws);
  }
}

}  // namespace
}  // namespace tilkicano

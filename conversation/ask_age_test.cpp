// The age section run in memory: the chain of bands with fractional
// answers, the "(e/h)" questions and the question asked again.
#include <gtest/gtest.h>

#include "conversation/sections.h"
#include "testing/section_screen.h"

namespace tilkicano {
namespace {

// The expected rows are spelled out here instead of being shared with askAge(), so a changed text
// there has to be changed here too.
const char* const kAgeQuestion = "kaç yaşındasın?";
const char* const kAgeBelow5 = "çok küçükmüşsün be! sen git anan gelsin lan lavuk!";
const char* const kAgeBelow10 = "sütünü içtin mi yavrum?";
const char* const kMilkYes = "Beynine pek etkisi olmamış, git biraz da PEPSİ iç!";
const char* const kMilkNo = "bok iç o zaman!";
const char* const kAgeBelow18 = "iyi iyi 18ine pek bişi kalmamış... Uyu da büyü!";
const char* const kAgeBelow25 = "Oy kullanacanmı genç?";
const char* const kVoteYes = "ver de gör ebeninkini!";
const char* const kVoteNo = "Ulan sen ne biçim Tee.Cee vatandaşısın? Hayvan!...";
const char* const kAgeBelow40 = "vayy! naber morruk? Nerde eski programcılar dimi mirim?";
const char* const kAgeBelow60 =
    "Yuh! bayağı yaşlısın... yaşlılar muhattabım diildir.. Git estetik yaptır gel...";
// For ages from 60 to below 99. It overlaps with the next line between 98 and 99, where both are
// typed.
const char* const kAgeBelow99 =
    "Ulan bunak! Klavyeyi nası görüyon? Geber de helvanı yiyelim. hehehe!";
const char* const kAgeAbove98 = "Kafa bulma lan göt!";

// The thresholds are strict, so an age equal to one belongs to the next band: 10 gets the remark
// for below 18, and 60 the one for below 99. The fractions show that nothing is rounded: 4.9 stays
// below 5.
TEST(AskAge, EachAgeBandTypesItsRemark) {
  // Each case pairs the typed keys, with \r as Enter, with the rows they leave: the question, the
  // echoed answer after "? ", and the remark.
  const ScreenCase cases[] = {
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
  for (const ScreenCase& c : cases) expectScreen(askAge, c);
}

// The first answer picks one of the two bands that ask further, 5 to below 10 or 18 to below 25,
// and the second answers "(e/h)". Both bands start at their lower edge, 5 and 18, and are tried
// just under the upper one with 9.9 and 24.9.
TEST(AskAge, OnlyTheExactAnswerECountsAsYes) {
  const ScreenCase cases[] = {
      {"5\re\r", {kAgeQuestion, "? 5", kAgeBelow10, "(e/h)? e", kMilkYes}},
      {"9.9\rE\r", {kAgeQuestion, "? 9.9", kAgeBelow10, "(e/h)? E", kMilkNo}},
      {"5\revet\r", {kAgeQuestion, "? 5", kAgeBelow10, "(e/h)? evet", kMilkNo}},
      {"5\r\r", {kAgeQuestion, "? 5", kAgeBelow10, "(e/h)?", kMilkNo}},
      {"18\re\r", {kAgeQuestion, "? 18", kAgeBelow25, "(e/h)? e", kVoteYes}},
      {"24.9\rh\r", {kAgeQuestion, "? 24.9", kAgeBelow25, "(e/h)? h", kVoteNo}},
      {"20\revet\r", {kAgeQuestion, "? 20", kAgeBelow25, "(e/h)? evet", kVoteNo}},
      {"20\rE\r", {kAgeQuestion, "? 20", kAgeBelow25, "(e/h)? E", kVoteNo}},
  };
  for (const ScreenCase& c : cases) expectScreen(askAge, c);
}

// askAge() returns only on an age of at most 98, so each script has to end with one (30, 4 or 7).
// The 7 also needs the answer to its own question.
TEST(AskAge, AnAgeAbove98IsScoldedAndTheQuestionTypedAgain) {
  // clang-format off
  const ScreenCase cases[] = {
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
  for (const ScreenCase& c : cases) expectScreen(askAge, c);
}

}  // namespace
}  // namespace tilkicano

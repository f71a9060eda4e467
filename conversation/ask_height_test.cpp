// The height section run in memory: the chain of bands with fractional
// answers and the question asked again.
#include <gtest/gtest.h>

#include "conversation/sections.h"
#include "testing/section_screen.h"

namespace tilkicano {
namespace {

// Each name gives the upper limit of its band, and the limit itself is outside the band: askHeight
// compares with a strict less-than, so 100 already takes kHeightBelow150.
const char* const kHeightQuestion = "boyun kaç cm senin?";
const char* const kHeightBelow100 = "Deden pigmelerin hangi kavminden lan?";
const char* const kHeightBelow150 =
    "Kısa boylu olman önemli diil, diyeceğimi sanıyorsan yanılıyorsun pis cüce!";
const char* const kHeightBelow170 = "Bacaklarına biraz gübre ektir. Faydası olur. kah!kih!koh!";
const char* const kHeightBelow190 = "iyi... bana ne... sorduk mu?!";
const char* const kHeightBelow210 = "Oha! fasülye sırığı!";
// Typed for 210 and more, because 209.5 still returns from the branch below 210 before the test
// against 209 is reached.
const char* const kHeightAbove209 = "Yok deve!! kaç santim dedik, milim demedik!";

TEST(AskHeight, EachHeightBandTypesItsRemarkAndAbove209AsksAgain) {
  // An empty answer counts as 0 and lands in the lowest band. The last two cases feed two answers,
  // since a scolded one sends the loop back to the question: 210 then 180 shows the question
  // twice, then the remark below 190.
  const ScreenCase cases[] = {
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
  for (const ScreenCase& c : cases) expectScreen(askHeight, c);
}

}  // namespace
}  // namespace tilkicano

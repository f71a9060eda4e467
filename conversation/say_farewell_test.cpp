// The good-bye run in memory, one for each vowel class of the ending
// letters of the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

const char* const kGoodbye0 = "Ben çok sıkıldım. Hadi bakiim ikile...";
const char* const kGoodbye1 = "ortamın amına kodun. siktir!..";
const char* const kGoodbye2 = "inşallah bidaha karşılaşmayız.";
const char* const kGoodbye3 = "Muhabbetin baydı. Bundan sonra seyrek görüşelim.";

TEST(SayFarewell, EveryVowelClassOfTheNamesEndingLettersSaysGoodbyeInOrder) {
  struct Case {
    const char* name;
    Rows rows;
    long draws;
  };
  const Case cases[] = {
      {"Ali", {"neyse Aliciğim...", kGoodbye0}, 38},
      {"Hakan", {"neyse Hakancığım...", kGoodbye1}, 30},
      {"Gönül", {"neyse Gönülcüğüm...", kGoodbye2}, 30},
      {"Oğuz", {"neyse Oğuzcuğum...", kGoodbye3}, 48},
      {"Sue", {"neyse Sueciğim...", kGoodbye0, "neyse Suecuğum...", kGoodbye3}, 38 + 48},
      {"İsmail", {"neyse İsmailciğim...", kGoodbye0, "neyse İsmailcığım...", kGoodbye1}, 38 + 30},
      // Only the last three letters count: the "u" of Abdullah is too early.
      {"Abdullah", {"neyse Abdullahcığım...", kGoodbye1}, 30},
      {"Bo", {"neyse Bocuğum...", kGoodbye3}, 48},
      // Uppercase vowels never match; between them these hold all eight.
      {"ALİ", {}, 0},
      {"IŞIK", {}, 0},
      {"EMRE", {}, 0},
      {"ATO", {}, 0},
      {"KÖŞK", {}, 0},
      {"ÖZGÜR", {}, 0},
      {"UĞUR", {}, 0},
      {"xyz", {}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    run.state.name = toCp857(c.name);
    ASSERT_TRUE(run.run(sayFarewell));
    EXPECT_EQ(run.usedRows(), c.rows);
    EXPECT_EQ(run.random.draws(), c.draws);
  }
}

}  // namespace
}  // namespace tilkicano

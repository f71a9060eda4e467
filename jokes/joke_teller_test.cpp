// The joke slots and the no-repeat rule.
#include <gtest/gtest.h>

#include "jokes/jokes.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

// The joke a draw gives after the reseed of a time of day.
int drawnJoke(TimeOfDay time, std::uint32_t stateBefore, long drawsBefore) {
  FixedClock clock(time);
  RandomSource random(clock);
  // The starting state and the draws before the reseed copy the tested run, so the generator
  // stands here exactly where tellJoke finds it.
  random.setState(stateBefore);
  // The drawn value is thrown away; only the step the generator takes matters.
  for (long i = 0; i < drawsBefore; ++i) random.rnd();
  random.reseed();
  return random.below(6);
}

// Indexed by lastJoke, so the order must be that of jokes() in joke_teller.cpp.
const char* const kFirstLines[] = {
    "Temelle Dursun soygundadırlar...",
    "adamın biri soğuk çay istemiş...",
    "2 laz kuş avlamadaymış...",
    "30 yaşındaki bir Alman koskoca bir uçağı...",
    "Temel'e sormuşlar: 'bilgisayarın hafızası ne kadar?'",
    "bir grup laz yürüyen merdivenle çıkarken",
};

const char* const kSecondAnnouncement = "şimdik sana bi fıkra daha:";

// When the draw equals the last joke, tellJoke turns 0 into 1 and any other n into 5 % n. For 1 to
// 5 this gives 0, 1, 2, 1, 0, the rest of the table below. A remainder is always smaller than its
// divisor, so no entry equals its own index.
TEST(TellSecondJoke, ARepeatIsReplacedByTheTableAndNeverToldTwice) {
  // drawn == last told -> told instead
  const int replacement[6] = {1, 0, 1, 2, 1, 0};
  for (int last = 0; last < 6; ++last) {
    int coveredRepeat = 0, coveredOther = 0;
    // Walk the times of an hour until both a repeat and another joke came.
    for (int t = 0; t < 3600 && (coveredRepeat == 0 || coveredOther < 5); t += 11) {
      // With t = 121 this is minute 2, second 1 and a last field of 21.
      const TimeOfDay time{15, t / 60, t % 60, t % 100};
      ScriptRun run(time, 80, 40);
      run.state.lastJoke = static_cast<float>(last);
      // The pause, the announcement typed a draw a character, the joke's pause.
      const long drawsBefore = 1 + static_cast<long>(toCp857(kSecondAnnouncement).size()) + 1;
      // Must come before run.run, which moves the generator on; the state read here is the one the
      // run starts from.
      const int drawn = drawnJoke(time, run.random.state(), drawsBefore);
      run.run(tellSecondJoke);
      const int told = static_cast<int>(run.state.lastJoke);
      EXPECT_NE(told, last);
      EXPECT_EQ(told, drawn == last ? replacement[drawn] : drawn);
      EXPECT_EQ(run.rows()[0], kSecondAnnouncement);
      EXPECT_EQ(run.rows()[1], kFirstLines[told]);
      (drawn == last ? coveredRepeat : coveredOther)++;
    }
    // Without these two checks the test could pass with one branch of the rule never reached.
    EXPECT_GT(coveredRepeat, 0) << "no time of the hour repeats joke " << last;
    EXPECT_GT(coveredOther, 0);
  }
}

TEST(TellFirstJoke, LaughAnnouncementJokeMoralInThatOrder) {
  ScriptRun run({12, 0, 0, 0}, 80, 40);
  run.run(tellFirstJoke);
  const auto rows = run.usedRows();
  // The shortest joke has three lines, so laugh, announcement, joke, moral and laugh make at least
  // 1 + 1 + 3 + 1 + 1 = 7 rows.
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[1], "bak sana şindi konuyla ilgili bir fıkra...");
  EXPECT_EQ(rows[2], kFirstLines[static_cast<int>(run.state.lastJoke)]);
  const std::string morals[] = {"yani arkadaşlarımızı dikkatli seçmemiz lazım.",
                                "yani sakla samanı gelir zamanı.",
                                "buradan alınacak ders: Göte giren şemsiye açılmaz.."};
  const std::string moral = rows[rows.size() - 2];
  EXPECT_TRUE(moral == morals[0] || moral == morals[1] || moral == morals[2]) << moral;
  // A lastJoke of 0 also means joke 0 was told last, so from a state that starts at 0 a draw of 0
  // becomes 1.
  EXPECT_NE(static_cast<int>(run.state.lastJoke), 0);
}

TEST(TellSecondJoke, NeverRepeatsTheFirstSlotsJoke) {
  for (int second = 0; second < 60; second += 7) {
    ScriptRun run({20, 0, second, 50}, 80, 60);
    run.run(tellFirstJoke);
    const int first = static_cast<int>(run.state.lastJoke);
    // Uses the same ScriptRun, because the rule works across the slots only through the lastJoke
    // left in its state.
    run.run(tellSecondJoke);
    EXPECT_NE(static_cast<int>(run.state.lastJoke), first);
  }
}

}  // namespace
}  // namespace tilkicano

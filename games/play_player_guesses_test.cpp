/*
 * Plays the first guessing game from typed keys against a fixed clock, then checks the rows on the
 * screen, the number of random values drawn and the stored count. The time of day decides the
 * secret, so the typed keys are written for a known number and have to end with it: finding the
 * secret is the game's one normal way out. Each run starts from a fresh harness, gets its name and
 * keys first, and is read only after the game returns. The invitation is compared in full once;
 * later checks look at what follows it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "games/games.h"
#include "testing/persona_lines.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// Times of day and the secret each leads to. The laugh that opens the
// invitation and the draw of the secret reseed from the same fixed time.
const TimeOfDay kSecret20{12, 41, 0, 0};
// 60 has guesses in range more than 20 below it, which 20 cannot have: 1 is only 19 away.
const TimeOfDay kSecret60{12, 16, 0, 0};
// The one secret of the three that can be missed by more than 70 from below: 80 - 9 is 71, while
// 80 - 10 is exactly 70.
const TimeOfDay kSecret80{12, 3, 0, 0};

/// The rows after "tuttum.": the turns and the verdict.
Rows turnRows(const ScriptRun& run) {
  const Rows all = run.usedRows();
  // The whole row must match, and this row is the last thing the invitation writes.
  const auto held = std::find(all.begin(), all.end(), "tuttum.");
  // Without that row the result is empty, so a comparison fails instead of stepping past the end.
  return held == all.end() ? Rows() : Rows(held + 1, all.end());
}

/// Plays the game named "ali" at a fixed time of day with the typed keys.
Rows playAt(ScriptRun& run, const std::string& keys) {
  // The game prints the name as it stands, so it is given in the same encoding as the game's own
  // strings.
  run.state.name = "ali"_cp;
  run.type(keys);
  // True means the game returned by itself rather than ending the run. An ASSERT cannot stand
  // here, because it needs a function that returns void.
  EXPECT_TRUE(run.run(playPlayerGuesses));
  return turnRows(run);
}

TEST(PlayPlayerGuesses, InvitesByNameAndHoldsTwentyAt12_41) {
  // 200 rows hold even the longest game here, so the first rows are still there to compare.
  ScriptRun run(kSecret20, 80, 200);
  run.state.name = "ali"_cp;
  run.state.playerTries = 7.0f;  // the game starts its own count
  run.type("20\r");
  ASSERT_TRUE(run.run(playPlayerGuesses));
  const Rows expected = {
      kLaughs[4],
      "neyse ali,",
      " kusura bakma...",
      "ali,",
      " gel senlen oyun oynayak...",
      "ben şimdik 1 ilen 100 arası bi sayı tutiim...",
      "tuttum.",
      "tahmin et bakalım..? 20",
      " 1  tahminde nası bildin lan? walla brawo!!",
  };
  EXPECT_EQ(run.usedRows(), expected);
  // The 7 set above is gone: the invitation stores 0 and the one guess adds 1.
  EXPECT_EQ(run.state.playerTries, 1.0f);
  // The laugh draws its line, then one per character like every typed line;
  // four pauses, the secret and the turn's pause draw one each; the lines
  // written at once draw nothing.
  const long laugh = 1 + 30;
  // Lengths of the three typed lines of the invitation, in characters: "ş" and "ı" count once
  // each. With the laugh and the six single draws the total is 31 + 88 + 6 = 125.
  const long typedLines = 16 + 27 + 45;
  EXPECT_EQ(run.random.draws(), laugh + typedLines + 4 + 1 + 1);
}

// Walks the hints at their thresholds, which are strict: exactly 70 or 20 away falls to the milder
// branch. The taunts also depend on the number read just before, even one that was a repeat or out
// of range, so the order of the keys matters. In the case starting with 0, only 0.5, the first
// 101, -3 and 20 are counted, hence the verdict's 4.
TEST(PlayPlayerGuesses, TurnsAnswerEachNumberRead) {
  struct Case {
    const char* what;
    TimeOfDay time;
    const char* keys;
    Rows rows;
  };
  // clang-format off
  const Case cases[] = {
      {"91 is 71 above 20 at 12:41", kSecret20, "91\r20\r",
       {"tahmin et bakalım..? 91", "çüşş!!  düşş!",
        "tahmin et bakalım..? 20", " 2  tahminde nası bildin lan? walla brawo!!"}},
      {"90 is exactly 70 above 20 and higher than the starting 0", kSecret20, "90\r20\r",
       {"tahmin et bakalım..? 90", "naaptın sen çucuum!", "biraz daa düş!",
        "tahmin et bakalım..? 20", " 2  tahminde nası bildin lan? walla brawo!!"}},
      {"90 after 95 against 20", kSecret20, "95\r90\r20\r",
       {"tahmin et bakalım..? 95", "çüşş!!  düşş!",
        "tahmin et bakalım..? 90", "aşşalara gel aşşalara",
        "tahmin et bakalım..? 20", " 3 .  denemede buldun!! tebrik etmek lazım şindi seni..."}},
      {"41 after 10 is taunted, 40 after 10 (exactly 20 above) is not", kSecret20,
       "10\r41\r10\r40\r20\r",
       {"tahmin et bakalım..? 10", "yaklaştın, acık daa çık!",
        "tahmin et bakalım..? 41", "naaptın sen çucuum!", "biraz daa düş!",
        "tahmin et bakalım..? 10", "yaklaştın, acık daa çık!",
        "tahmin et bakalım..? 40", "biraz daa düş!",
        "tahmin et bakalım..? 20", " 5 .  denemede buldun!! tebrik etmek lazım şindi seni..."}},
      {"30 as the first guess against 60 at 12:16 is higher than 0", kSecret60, "30\r60\r",
       {"tahmin et bakalım..? 30", "çık çık",
        "tahmin et bakalım..? 60", " 2  tahminde nası bildin lan? walla brawo!!"}},
      {"30 after 80 is taunted, 30 after 10 is not", kSecret60, "80\r30\r10\r30\r60\r",
       {"tahmin et bakalım..? 80", "biraz daa düş!",
        "tahmin et bakalım..? 30", "kendine gel yavrucum!", "yaklaştın, acık daa çık!",
        "tahmin et bakalım..? 10", "kendine gel yavrucum!", "yaklaştın, acık daa çık!",
        "tahmin et bakalım..? 30", "çık çık",
        "tahmin et bakalım..? 60", " 5 .  denemede buldun!! tebrik etmek lazım şindi seni..."}},
      // 80 - 9.999999 is 70.00000095: rounded to single precision it would be
      // 70 and fall to the taunt, since 10 came before.
      {"9 and 9.999999 are more than 70 below 80 at 12:03, 10 is not", kSecret80,
       "9\r10\r9.999999\r80\r",
       {"tahmin et bakalım..? 9", "yok pire! çık azcık yaw!..",
        "tahmin et bakalım..? 10", "çık çık",
        "tahmin et bakalım..? 9.999999", "yok pire! çık azcık yaw!..",
        "tahmin et bakalım..? 80", " 4 .  denemede buldun!! tebrik etmek lazım şindi seni..."}},
      {"0 repeats the start, out-of-range numbers count and are repeated", kSecret20,
       "0\r0\r0.5\r101\r101\r-3\r20\r",
       {"tahmin et bakalım..? 0", "aynı sayıyı ne giriyon idiot!",
        "tahmin et bakalım..? 0", "aynı sayıyı ne giriyon idiot!",
        "tahmin et bakalım..? 0.5", "Abarma! abarma!  1-100 arası dedik!",
        "tahmin et bakalım..? 101", "Abarma! abarma!  1-100 arası dedik!",
        "tahmin et bakalım..? 101", "aynı sayıyı ne giriyon idiot!",
        "tahmin et bakalım..? -3", "Abarma! abarma!  1-100 arası dedik!",
        "tahmin et bakalım..? 20", " 4 .  denemede buldun!! tebrik etmek lazım şindi seni..."}},
      {"a repeat after a hint, 1 and 100 are in range", kSecret20, "100\r100\r1\r20\r",
       {"tahmin et bakalım..? 100", "çüşş!!  düşş!",
        "tahmin et bakalım..? 100", "aynı sayıyı ne giriyon idiot!",
        "tahmin et bakalım..? 1", "yaklaştın, acık daa çık!",
        "tahmin et bakalım..? 20", " 3 .  denemede buldun!! tebrik etmek lazım şindi seni..."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run(c.time, 80, 200);
    EXPECT_EQ(playAt(run, c.keys), c.rows);
  }
}

// Both games share the clock and end in a verdict written at once, so they differ only by the
// missed turn. A typed hint would add a draw for each of its characters.
TEST(PlayPlayerGuesses, WrittenHintDrawsNothing) {
  // "yok pire!" is written at once: the turn draws only its pause.
  ScriptRun found(kSecret80, 80, 200);
  playAt(found, "80\r");
  ScriptRun missedFirst(kSecret80, 80, 200);
  playAt(missedFirst, "9\r80\r");
  EXPECT_EQ(missedFirst.random.draws(), found.random.draws() + 1);
}

// Takes both ends of each verdict band below 30, where an off-by-one in a limit would show.
TEST(PlayPlayerGuesses, VerdictByCountedGuesses) {
  struct Case {
    int tries;
    const char* row;
  };
  // A number item carries its own blank on each side, so " 3 " before ".  denemede" leaves a blank
  // before the point, and " 11 " between two blanks shows double gaps.
  const Case cases[] = {
      {1, " 1  tahminde nası bildin lan? walla brawo!!"},
      {2, " 2  tahminde nası bildin lan? walla brawo!!"},
      {3, " 3 .  denemede buldun!! tebrik etmek lazım şindi seni..."},
      {5, " 5 .  denemede buldun!! tebrik etmek lazım şindi seni..."},
      {6, " 6 tahminde buldun.. eh.."},
      {10, " 10 tahminde buldun.. eh.."},
      {11, "NİHAYET!!!  bişey  11  kere sorulmaz ki ama, dimi?!"},
      {19, "NİHAYET!!!  bişey  19  kere sorulmaz ki ama, dimi?!"},
      {20, "bir an ümidimi kesmiştim! neyse ki  20  kerede buldun! aferin!"},
      {29, "bir an ümidimi kesmiştim! neyse ki  29  kerede buldun! aferin!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tries);
    // tries - 1 distinct numbers above 100, each counted, then the secret.
    std::string keys;
    // The numbers must differ from one another, since a repeat is rebuked without being counted.
    // For 3 tries the keys are 101, 102 and then 20; for 1 try the loop adds nothing.
    for (int i = 0; i < c.tries - 1; ++i) keys += std::to_string(101 + i) + "\r";
    ScriptRun run(kSecret20, 80, 200);
    const Rows rows = playAt(run, keys + "20\r");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), c.row);
    // Every turn leaves two rows: the prompt with its echo, then a rebuke or, for the last turn,
    // the verdict. 3 tries give 6 rows.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(2 * c.tries));
    EXPECT_EQ(run.state.playerTries, static_cast<float>(c.tries));
  }
}

TEST(PlayPlayerGuesses, ThirtyGuessesBringTheInsultsAndALaughAt12_41) {
  std::string keys;
  // 101 to 129 are 29 counted misses, so the secret is guess 30, the first count beyond the last
  // one-line verdict.
  for (int i = 0; i < 29; ++i) keys += std::to_string(101 + i) + "\r";
  ScriptRun run(kSecret20, 80, 200);
  const Rows rows = playAt(run, keys + "20\r");
  ASSERT_GE(rows.size(), 7u);
  // Starts at the last prompt, which shows that nothing comes between the right guess and the
  // count. The closing laugh is a different line from the opening one, though the clock stands
  // still.
  const Rows expected = {
      "tahmin et bakalım..? 20",
      " 30",
      "tahminde bulundun...   sen,",
      "1- Türkçe bilmiyorsun...",
      "2- Klavye kullanmasını bilmiyorsun...",
      "3- ya da cinsel yönden bazı sorunların var!!!",
      "E M B E S İ L !",
      kLaughs[2],
  };
  EXPECT_EQ(Rows(rows.end() - 8, rows.end()), expected);
  EXPECT_EQ(run.state.playerTries, 30.0f);
}

// The secret is a draw from 0 to 99 plus 1, so these are its two extremes. A neighbour is guessed
// first, to show that a distance of 1 still gets a hint at either end.
TEST(PlayPlayerGuesses, TheSecretCanBeOneOrAHundred) {
  struct Case {
    const char* what;
    // Read by the second reseed, the one just before the secret is drawn.
    TimeOfDay secretTime;
    const char* keys;
    Rows rows;
  };
  // clang-format off
  const Case cases[] = {
      {"1 drawn at 12:00:01.10", {12, 0, 1, 10}, "2\r1\r",
       {"tahmin et bakalım..? 2", "biraz daa düş!",
        "tahmin et bakalım..? 1", " 2  tahminde nası bildin lan? walla brawo!!"}},
      {"100 drawn at 12:00:01.50", {12, 0, 1, 50}, "99\r100\r",
       {"tahmin et bakalım..? 99", "yaklaştın, acık daa çık!",
        "tahmin et bakalım..? 100", " 2  tahminde nası bildin lan? walla brawo!!"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run({12, 0, 0, 0}, 80, 200);
    // The laugh of the invitation reads 12:00:00.00; the draw of the secret
    // comes later, as when the pauses between them take real time.
    run.clock.then(c.secretTime);
    EXPECT_EQ(playAt(run, c.keys), c.rows);
  }
}

}  // namespace
}  // namespace tilkicano

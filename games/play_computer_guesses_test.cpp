#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/games.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

// Times of day and the first guess each leads to.
const TimeOfDay kFirstGuess2{12, 0, 0, 0};
const TimeOfDay kFirstGuess1{10, 0, 1, 0};
const TimeOfDay kFirstGuess100{10, 0, 9, 0};

const Rows kIntroduction = {
    "şimdik sen bi sayı tut, ben bulmaya çalışiim. Ama dürüst ol.",
    "tahminimde yükselmem gerekirse 'y', düşmem gerekirse 'd' ile yanıt ver.",
    "sayıyı bulursam sadece 'enter' tuşuna basman yeterli.",
};

/// The rows after the three introduction lines: the turns and the verdict.
Rows turnRows(const ScriptRun& run) {
  const Rows all = run.usedRows();
  return all.size() < kIntroduction.size() ? Rows()
                                           : Rows(all.begin() + kIntroduction.size(), all.end());
}

// Answering honestly for 37 from a first guess of 2, the steps in exact
// fractions: 85 is 2 + floor(rnd * 98 + 1); 9 comes again because a "y"
// after a "d" adds floor(rnd * (39 - 9)) with no 1; and the true second "y"
// to 9 is taken for mockery.
// clang-format off
const Rows kHonestFor37At12_00 = {
    " 2  ??", "? y",
    " 85  ??", "? d",
    " 39  ??", "? d",
    " 9  ??", "? y",
    " 9  ??", "? y", "Dalga geçme lan!",
    " 33  ??", "? y",
    " 34  ??", "? y",
    " 36  ??", "? y",
    " 37  ??", "?",
    " 9  tahminde bildim...",
    "lanet olsun! beni geçtin! %100 hile yapmışındır!",  // against no guesses at all
};
// clang-format on
const char kHonestKeys[] = "y\rd\rd\ry\ry\ry\ry\ry\r\r";

TEST(PlayComputerGuesses, IntroducesItselfAndGuessesAt12_00) {
  ScriptRun run(kFirstGuess2, 80, 200);
  run.state.playerTries = 1.0f;
  run.type("\r");
  ASSERT_TRUE(run.run(playComputerGuesses));
  Rows expected = kIntroduction;
  for (const char* row : {" 2  ??", "?", " 1  tahminde bildim...", "hmmm... eşitiz galiba..."}) {
    expected.push_back(row);
  }
  EXPECT_EQ(run.usedRows(), expected);
  // Typed lines draw one value per character; two pauses, the first guess
  // and the pause of the verdict draw one each; the guess and the count are
  // written at once.
  long typed = static_cast<long>(toCp857("hmmm... eşitiz galiba...").size());
  for (const std::string& row : kIntroduction) typed += static_cast<long>(toCp857(row).size());
  EXPECT_EQ(run.random.draws(), typed + 2 + 1 + 1);
}

TEST(PlayComputerGuesses, VerdictComparesWithThePlayersCount) {
  struct Case {
    const char* keys;
    float playerTries;
    Rows tail;
  };
  // clang-format off
  const Case cases[] = {
      {"\r", 2.0f, {" 1  tahminde bildim...", "kodum! kodum! kodum! hehehehe!"}},
      {kHonestKeys, 10.0f, {" 9  tahminde bildim...", "kodum! kodum! kodum! hehehehe!"}},
      {kHonestKeys, 9.0f, {" 9  tahminde bildim...", "hmmm... eşitiz galiba..."}},
      {kHonestKeys, 8.0f,
       {" 9  tahminde bildim...", "lanet olsun! beni geçtin! %100 hile yapmışındır!"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerTries);
    ScriptRun run(kFirstGuess2, 80, 200);
    run.state.playerTries = c.playerTries;
    run.type(c.keys);
    ASSERT_TRUE(run.run(playComputerGuesses));
    const Rows rows = run.usedRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(Rows(rows.end() - 2, rows.end()), c.tail);
  }
}

TEST(PlayComputerGuesses, AnyOtherAnswerEndsTheGameAtOnce) {
  for (const char* answer : {"Y", "D", "evet"}) {
    SCOPED_TRACE(answer);
    ScriptRun run(kFirstGuess2, 80, 200);
    run.type(std::string(answer) + "\r");
    run.type("y\r");  // not read: the game is over
    ASSERT_TRUE(run.run(playComputerGuesses));
    EXPECT_EQ(turnRows(run), (Rows{" 2  ??", std::string("? ") + answer}));
    EXPECT_FALSE(run.keyboard.exhausted());
  }
}

TEST(PlayComputerGuesses, GuessesAndTheHonestyCounter) {
  struct Case {
    const char* what;
    TimeOfDay time;
    const char* keys;
    bool returned;
    Rows rows;
  };
  // clang-format off
  const Case cases[] = {
      {"answering honestly for 37 at 12:00", kFirstGuess2, kHonestKeys, true,
       kHonestFor37At12_00},
      // 101 answered "y" again stays 101: the step floor(1 - rnd) is 0. The
      // counter goes 0, 1, 3, 5 at the tops of the turns: never 2, no OHA.
      {"y to 100 gives 101, then the counter jumps over 2 at 10:00:09", kFirstGuess100,
       "y\ry\ry\ry\ry\r\r", false,
       {" 100  ??", "? y",
        " 101  ??", "? y",
        " 101  ??", "? y", "Dalga geçme lan!",
        "doğru oyna orospu!", " 101  ??", "? y", "Dalga geçme lan!",
        "doğru oyna orospu!", " 101  ??", "? y", "Dalga geçme lan!",
        "GÖT!"}},
      {"d to 101 twice after y: two rebukes in one turn at 10:00:09", kFirstGuess100,
       "y\ry\rd\r\r", true,
       {" 100  ??", "? y",
        " 101  ??", "? y",
        " 101  ??", "? d", "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "bana bak! seni adam yerine koyduk karşımıza aldık,.. tööbe tööbee!",
        "OHA! OHA! kırsaydın klavyeyi!!", " 100  ??", "?",
        " 4  tahminde bildim...",
        "lanet olsun! beni geçtin! %100 hile yapmışındır!"}},
      // d to 1 leaves 0; y after d adds floor(rnd * (1 - 0)), so 0 again;
      // y to 0 again goes to 1 above the upper bound 0; d after y from 1
      // subtracts floor(rnd * (1 - 0) + 1). The counter stays 2 for two tops.
      {"d to 1 gives 0, OHA at two tops in a row at 10:00:01", kFirstGuess1, "d\ry\ry\rd\r\r",
       true,
       {" 1  ??", "? d",
        "doğru oyna orospu!", " 0  ??", "? y",
        " 0  ??", "? y", "Dalga geçme lan!",
        "OHA! OHA! kırsaydın klavyeyi!!", " 1  ??", "? d",
        "OHA! OHA! kırsaydın klavyeyi!!", "doğru oyna orospu!", " 0  ??", "?",
        " 5  tahminde bildim...",
        "lanet olsun! beni geçtin! %100 hile yapmışındır!"}},
      {"y to 0 after d to 0: three marks in one turn at 10:00:01", kFirstGuess1, "d\rd\ry\r\r",
       true,
       {" 1  ??", "? d",
        "doğru oyna orospu!", " 0  ??", "? d",
        " 0  ??", "? y", "Dalga geçme lan!", "Ulan sen benlen taşşşak  mı geçiyon!?",
        "doğru oyna orospu!", " 0  ??", "?",
        " 4  tahminde bildim...",
        "lanet olsun! beni geçtin! %100 hile yapmışındır!"}},
      // Counter 4 at the top of the fifth turn goes on, that turn makes it 6,
      // and the sixth turn ends the run before showing a guess.
      {"past 4 in a turn, ended at the next top at 10:00:01", kFirstGuess1,
       "d\rd\rd\rd\rd\r\r", false,
       {" 1  ??", "? d",
        "doğru oyna orospu!", " 0  ??", "? d",
        " 0  ??", "? d", "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "OHA! OHA! kırsaydın klavyeyi!!", "doğru oyna orospu!", " 0  ??", "? d",
        "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "doğru oyna orospu!", " 0  ??", "? d",
        "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "senin dürüstlük anlayışını s**iim!!! LALE !!!"}},
      {"past 4 in a turn that is answered with the empty line at 10:00:01", kFirstGuess1,
       "d\rd\rd\rd\r\r", true,
       {" 1  ??", "? d",
        "doğru oyna orospu!", " 0  ??", "? d",
        " 0  ??", "? d", "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "OHA! OHA! kırsaydın klavyeyi!!", "doğru oyna orospu!", " 0  ??", "? d",
        "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "doğru oyna orospu!", " 0  ??", "?",
        " 5  tahminde bildim...",
        "lanet olsun! beni geçtin! %100 hile yapmışındır!"}},
      // "y" to 25 sets the lower bound to 26, "y" to 24 sets it back to 25:
      // the last "d" subtracts floor(rnd * (23 - 25) + 1), here -1, from 23.
      // With the bound kept at 26 the same draw would have given 25.
      {"a lower bound set lower again at 00:10", {0, 10, 0, 0}, "d\ry\rd\ry\rd\rd\r\r", true,
       {" 26  ??", "? d",
        " 25  ??", "? y",
        " 25  ??", "? d", "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "bana bak! seni adam yerine koyduk karşımıza aldık,.. tööbe tööbee!",
        "OHA! OHA! kırsaydın klavyeyi!!", " 24  ??", "? y",
        "OHA! OHA! kırsaydın klavyeyi!!", " 24  ??", "? d",
        "EEE!! mına korum böyle oyunun!! yıkıl köpek!",
        "bana bak! seni adam yerine koyduk karşımıza aldık,.. tööbe tööbee!",
        " 23  ??", "? d",
        "doğru oyna orospu!", " 24  ??", "?",
        " 7  tahminde bildim...",
        "lanet olsun! beni geçtin! %100 hile yapmışındır!"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run(c.time, 80, 200);
    run.type(c.keys);
    EXPECT_EQ(run.run(playComputerGuesses), c.returned);
    EXPECT_EQ(turnRows(run), c.rows);
    // An angry end leaves the last empty line unread.
    if (!c.returned) {
      EXPECT_FALSE(run.keyboard.exhausted());
    }
  }
}

TEST(EndInAnger, DrawsTheLineWithoutReseedingAndEndsTheRun) {
  // A reseed at 12:00 before the draw would pick another line for each state.
  struct Case {
    std::uint32_t state;
    const char* row;
  };
  const Case cases[] = {
      {0x444444, "senin dürüstlük anlayışını s**iim!!! LALE !!!"},
      {0x21384D, "GÖT!"},
      {0x111111, "sen git ananla oyna puşt!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ScriptRun run({12, 0, 0, 0});
    run.random.setState(c.state);
    run.type("\r");  // nothing more is read
    EXPECT_FALSE(run.run(endInAnger));
    EXPECT_EQ(run.usedRows(), Rows{c.row});
    EXPECT_FALSE(run.keyboard.exhausted());
  }
}

}  // namespace
}  // namespace tilkicano

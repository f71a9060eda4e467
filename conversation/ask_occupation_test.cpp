// The occupation table: the first row whose test holds reacts, in the order
// of the rows; run in memory against whole screen rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/sections.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

using Rows = std::vector<std::string>;

const char* const kFallback = "siktir lan göt! cümle alem senin ne mal olduğunu biliyor!";

TEST(AskOccupation, FirstMatchingRowInTableOrder) {
  struct Case {
    std::vector<std::string> keys;  // the occupation, then any follow-up answers
    Rows rows;                      // the screen after the occupation's own row
  };
  // clang-format off
  const Case cases[] = {
      {{"öğretmen", "lise"},
       {"hadi yaaa! hangi okulda?", "? lise", "lise??..",
        "ben de ordan mezunum!!.. aaah ahh... nostalci.. neyse..."}},
      {{"öğrenci", ""},
       {"hadi yaaa! hangi okulda?", "?", "??..",
        "ben de ordan mezunum!!.. aaah ahh... nostalci.. neyse..."}},
      {{"Öğretmen"}, {kFallback}},  // the test is case-sensitive
      // The number is echoed as a number item on a line of its own.
      {{"manav", "5"},
       {"mandalinanın kilosu kaça?", "? 5", " 5",
        "liraya mandalinamı olur lan! git işine! neyse..."}},
      {{"manav", "0"},
       {"mandalinanın kilosu kaça?", "? 0", " 0",
        "liraya mandalinamı olur lan! git işine! neyse..."}},
      {{"otomotiv", "-3"},
       {"sen bilirsin, iyi bi oto teybi kaça yaa?", "? -3", "-3",
        "liralık gaste alır, kuponlarını biriktiririm daha iyi! neyse..."}},
      // Read and not echoed.
      {{"spor", "12"},
       {"kaç senelik?", "? 12", "hmm.. fena sayılmaz.  Ama bir sorun var:",
        "ben sporcunun zeki,çevik ve ahlaklısını severim...",
        "demek ki senlen iyi anlaşamıycaz hehehehehehe!"}},
      {{"serbest meslek"},
       {"iyi iyi.. en iyisi SENİNKİSİ valla.. ne? hahahahahayyy!  neyse..."}},
      // "polis" anywhere is tried before the start "emek".
      {{"emekli polis"},
       {"neea?!! baştan söylesene abicim. bi kusur ettiysek kusura bakma.",
        "Abime çay getirin lan! alooo! hüşşş!"}},
      // The start "emek" is tried before "memur" anywhere.
      {{"emekli memur"}, {"vah vah!.. geçmiş olsun. suçun neydi? hehehe!"}},
      {{"devlet memuru"}, {"senin maaşın benim anakartıma yetmez ama, neyse hadi acıdım..."}},
      {{"fabrika işçisi"},
       {"çalış çalış. bigün farkedileceksin ve emeğinin karşılığını alacaksın...",
        "ama mezarda bi işe yaramıycak ehehehe!"}},
      {{"borsacı"}, {"ohoooo.. sen malı götürmüşün valla.. ne? hahahahahayyy!  neyse..."}},
      {{"pezevenk"}, {"Ulan kerhaneye kadar düşmüşüz de haberimiz yok be!  neyse..."}},
      {{"orospu"}, {"Siz de yattığınız yerden para kazanıyonuz be! oohooo o!  neyse..."}},
      // Shorter than every keyword it begins like.
      {{"ma"}, {kFallback}},
      {{"mühendis"}, {kFallback}},
      {{""}, {kFallback}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("occupation '" + c.keys.front() + "'");
    ScriptRun run;
    for (const std::string& line : c.keys) run.type(line + "\r");
    EXPECT_TRUE(run.run(askOccupation));
    Rows expected = {c.keys.front().empty() ? "?" : "? " + c.keys.front()};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(run.usedRows(), expected);
    EXPECT_TRUE(run.keyboard.exhausted());
  }
}

// "mille" takes the next value of the source, without a reseed of its own:
// after the school question's reseed at 12:00:00.10 that value gives 1, at
// 12:00:00.07 it gives 0 (both times pick 1 at the school, which asks for the
// occupation after a no).
TEST(AskOccupation, MilletvekiliDrawsOneAt12h00m00s10AndZeroAt12h00m00s07) {
  struct Case {
    TimeOfDay time;
    Rows reaction;
  };
  // clang-format off
  const Case cases[] = {
      {{12, 0, 0, 10},
       {"Senin arkan geniştir o zaman yaa... Ne kadar geniş?",
        "Beni alır mı mesela?? hahahahaha!!!"}},
      {{12, 0, 0, 7},
       {"Haadii !!!", "Sen çiğ köfte yapmasını da bilirsin şimdik! hihöhöhö!"}},
  };
  // clang-format on
  // The pause and the typed school question come before the school's reseed.
  const long drawsBeforeReseed = 1 + static_cast<long>(toCp857("       öğrencimisin?").size());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reaction.front()));
    ScriptRun run(c.time);
    run.state.name = "ali"_cp;
    run.type("hayır\r").type("milletvekili\r");
    EXPECT_TRUE(run.run(askSchool));
    Rows expected = {"neyse... ali", "       öğrencimisin?", "? hayır",
                     "hangi işle meşgulsun o vakit?", "? milletvekili"};
    expected.insert(expected.end(), c.reaction.begin(), c.reaction.end());
    EXPECT_EQ(run.usedRows(), expected);
    EXPECT_EQ(run.random.state(),
              stateAfter(c.time, drawsBeforeReseed, run.random.draws() - drawsBeforeReseed));
  }
}

}  // namespace
}  // namespace tilkicano

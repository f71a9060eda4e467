// The occupation question: the answer is looked up in an ordered table of
// keywords, and the first row that matches gives the reaction.
#include <string>
#include <string_view>
#include <vector>

#include "conversation/sections.h"

namespace tilkicano {
namespace {

/// How a row's keyword is looked for in the answer.
enum class Test {
  StartsWith,  // the answer's first characters are the keyword
  Contains,    // the keyword stands anywhere in the answer
};

/// One row of the occupation table: the test, its keyword (code page 857),
/// and what the persona does when it holds.
struct Row {
  Test test;
  std::string keyword;
  void (*react)(Stage&);
};

/// Whether the row's test holds for the answer; exact and case-sensitive.
bool matches(const Row& row, std::string_view answer) {
  return row.test == Test::StartsWith ? answer.starts_with(row.keyword)
                                      : answer.find(row.keyword) != std::string_view::npos;
}

/// The rows in the order they are tried. The order matters: "polis" is
/// looked for before "emek", and "emek" before "memur".
const std::vector<Row>& occupationTable() {
  // clang-format off
  static const std::vector<Row> rows = {
      {Test::StartsWith, "öğr"_cp,
       [](Stage& stage) {
         stage.persona.typeLine("hadi yaaa! hangi okulda?"_cp);
         const std::string school = stage.console.readLine("");
         stage.console.print(school);
         stage.console.printLine("??..");
         stage.persona.typeLine("ben de ordan mezunum!!.. aaah ahh... nostalci.. neyse..."_cp);
       }},
      {Test::StartsWith, "man"_cp,
       [](Stage& stage) {
         stage.persona.typeLine("mandalinanın kilosu kaça?"_cp);
         stage.console.printNumberLine(stage.console.readNumber(""));
         stage.persona.typeLine("liraya mandalinamı olur lan! git işine! neyse..."_cp);
       }},
      {Test::StartsWith, "oto"_cp,
       [](Stage& stage) {
         stage.persona.typeLine("sen bilirsin, iyi bi oto teybi kaça yaa?"_cp);
         stage.console.printNumberLine(stage.console.readNumber(""));
         stage.persona.typeLine(
             "liralık gaste alır, kuponlarını biriktiririm daha iyi! neyse..."_cp);
       }},
      {Test::StartsWith, "spor"_cp,
       [](Stage& stage) {
         stage.persona.typeLine("kaç senelik?"_cp);
         stage.console.readNumber("");  // asked for, never used
         stage.persona.typeLine("hmm.. fena sayılmaz.  Ama bir sorun var:"_cp);
         stage.persona.typeLine("ben sporcunun zeki,çevik ve ahlaklısını severim..."_cp);
         stage.persona.typeLine("demek ki senlen iyi anlaşamıycaz hehehehehehe!"_cp);
       }},
      {Test::StartsWith, "serb"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "iyi iyi.. en iyisi SENİNKİSİ valla.. ne? hahahahahayyy!  neyse..."_cp);
       }},
      {Test::Contains, "polis"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "neea?!! baştan söylesene abicim. bi kusur ettiysek kusura bakma."_cp);
         stage.persona.typeLine("Abime çay getirin lan! alooo! hüşşş!"_cp);
       }},
      {Test::StartsWith, "emek"_cp,
       [](Stage& stage) {
         stage.persona.typeLine("vah vah!.. geçmiş olsun. suçun neydi? hehehe!"_cp);
       }},
      {Test::Contains, "memur"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "senin maaşın benim anakartıma yetmez ama, neyse hadi acıdım..."_cp);
       }},
      {Test::Contains, "işçi"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "çalış çalış. bigün farkedileceksin ve emeğinin karşılığını alacaksın..."_cp);
         stage.persona.typeLine("ama mezarda bi işe yaramıycak ehehehe!"_cp);
       }},
      {Test::StartsWith, "bors"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "ohoooo.. sen malı götürmüşün valla.. ne? hahahahahayyy!  neyse..."_cp);
       }},
      {Test::StartsWith, "mille"_cp,
       [](Stage& stage) {
         // The next value of the source, without a reseed of its own.
         if (stage.random.below(2) == 1) {
           stage.persona.typeLine("Senin arkan geniştir o zaman yaa... Ne kadar geniş?"_cp);
           stage.persona.typeLine("Beni alır mı mesela?? hahahahaha!!!"_cp);
         } else {
           stage.persona.typeLine("Haadii !!! "_cp);
           stage.persona.typeLine("Sen çiğ köfte yapmasını da bilirsin şimdik! hihöhöhö!"_cp);
         }
       }},
      {Test::StartsWith, "pez"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "Ulan kerhaneye kadar düşmüşüz de haberimiz yok be!  neyse..."_cp);
       }},
      {Test::StartsWith, "oros"_cp,
       [](Stage& stage) {
         stage.persona.typeLine(
             "Siz de yattığınız yerden para kazanıyonuz be! oohooo o!  neyse..."_cp);
       }},
  };
  // clang-format on
  return rows;
}

}  // namespace

/// Reads the occupation and carries out the reaction of the first table row
/// whose test holds, or the fallback insult when none does.
void askOccupation(Stage& stage) {
  const std::string answer = stage.console.readLine("");
  for (const Row& row : occupationTable()) {
    if (matches(row, answer)) {
      row.react(stage);
      return;
    }
  }
  stage.persona.typeLine("siktir lan göt! cümle alem senin ne mal olduğunu biliyor!"_cp);
}

}  // namespace tilkicano

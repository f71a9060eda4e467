#include "bench/answer_plan.h"

#include <array>

namespace tilkicano::bench {

namespace {

bool has(std::string_view said, std::string_view words) {
  return said.find(words) != std::string_view::npos;
}

// Questions recognised by words only they contain, with their answers. The
// first row that matches wins.
struct FixedAnswer {
  std::string_view words;
  std::string_view answer;
};

// clang-format off
constexpr std::array kFixedAnswers = {
    FixedAnswer{"Redo from start", "7"},  // a refused line: a number suits every question then
    FixedAnswer{"adın ne", "Ayşegül"},
    FixedAnswer{"yaşındasın", "30"},
    FixedAnswer{"boyun kaç", "175"},
    FixedAnswer{"kilonu", "70"},
    FixedAnswer{"iyimisin", "evet"},
    FixedAnswer{"öğrencimisin", "hayır"},
    FixedAnswer{"meşgulsun", "memur"},
    FixedAnswer{"kilosu kaça", "5"},
    FixedAnswer{"teybi kaça", "5"},
    FixedAnswer{"kaç senelik", "5"},
    FixedAnswer{"memleket nere", "İzmir"},
    FixedAnswer{"(e/h)", "h"},
    FixedAnswer{"tuttunmu", "h"},
};
// clang-format on

}  // namespace

std::string AnswerPlan::answerTo(std::string_view said) {
  ++answers_;
  // The second game: the first guess is confirmed with an empty line.
  if (has(said, "yeterli.")) secondGame_ = true;
  if (secondGame_) return "";

  if (has(said, "tahmin et bakal")) {
    // The first game: the hint to the last guess halves the range.
    if (guess_ != 0) {
      if (has(said, "düş") || has(said, "aşşalara")) {
        high_ = guess_ - 1;
      } else if (has(said, "çık")) {
        low_ = guess_ + 1;
      }
    }
    guess_ = (low_ + high_) / 2;
    return std::to_string(guess_);
  }

  for (const FixedAnswer& row : kFixedAnswers) {
    if (has(said, row.words)) return std::string(row.answer);
  }
  return "tamam";  // aside D, the trouble and any other free question
}

std::vector<TypedKey> AnswerPlan::keysFor(std::string_view answer) {
  static constexpr std::array<std::string_view, 6> kTakenBack = {"k", "u", "ş", "ç", "ö", "z"};
  std::vector<TypedKey> keys;
  for (std::string_view letter : kTakenBack) keys.push_back({std::string(letter), true});
  for (std::size_t i = 0; i < kTakenBack.size(); ++i) keys.push_back({"\x7f", true});  // Backspace
  // One key per UTF-8 character of the answer.
  for (std::size_t i = 0; i < answer.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(answer[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    keys.push_back({std::string(answer.substr(i, length)), true});
    i += length;
  }
  keys.push_back({"\r", false});  // Enter
  return keys;
}

}  // namespace tilkicano::bench

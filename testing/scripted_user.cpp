#include "testing/scripted_user.h"

#include <stdexcept>

namespace tilkicano {

namespace {

// The prompts of the line input as they stand on the screen, the blank after
// "?" trimmed: the empty prompt, the "(e/h)" prompt and the first game's.
constexpr std::string_view kPlainPrompt = "?";
constexpr std::string_view kYesNoPrompt = "(e/h)?";
constexpr std::string_view kGuessPrompt = "tahmin et bakalım..?";
constexpr std::string_view kPrompts[] = {kPlainPrompt, kYesNoPrompt, kGuessPrompt};

// The name question, the end of the second game's guess row, and the first
// game's hints to go lower and to go higher.
constexpr std::string_view kNameWords = "adın ne";
constexpr std::string_view kTurnRowEnd = "  ??";
constexpr std::string_view kLowerHints[] = {"düş", "aşşalara"};
constexpr std::string_view kHigherHint = "çık";

bool has(std::string_view text, std::string_view words) {
  return text.find(words) != std::string_view::npos;
}

/// A row that holds an answered prompt: the prompt, and after its blank the
/// line typed (an empty line leaves the prompt alone).
bool answeredPrompt(std::string_view row) {
  for (std::string_view prompt : kPrompts) {
    if (row == prompt || (row.starts_with(prompt) && row.substr(prompt.size()).starts_with(" ")))
      return true;
  }
  return false;
}

}  // namespace

SeenScreen seenScreen(const Screen& screen) {
  SeenScreen seen;
  for (int row = 1; row <= screen.height(); ++row) seen.rows.push_back(screen.rowText(row));
  seen.row = screen.row();
  return seen;
}

std::string_view kindName(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::Name: return "name";
    case AnswerKind::Guess: return "guess";
    case AnswerKind::Turn: return "turn";
    case AnswerKind::YesNo: return "yes-no";
    case AnswerKind::Other: break;
  }
  return "other";
}

ScriptedUser::Style ScriptedUser::plain(bool angry) {
  Style style;
  if (angry) style.turns = {"y", "d"};
  return style;
}

ScriptedUser::Style ScriptedUser::thorough() {
  // Built whole rather than assigned field by field: g++ 12 at -O3 warns
  // falsely (-Wrestrict) on assigning a short literal to a std::string.
  // clang-format off
  return Style{
      .name = "Ayşegül",
      .yes = "h",
      .other = "tamam",  // the asides, the trouble and any other free question
      .answers = {
          {"Redo from start", "7"},  // a refused line: a number suits every question then
          {"yaşındasın", "30"},
          {"boyun kaç", "175"},
          {"kilonu", "70"},
          {"iyimisin", "evet"},
          {"öğrencimisin", "hayır"},
          {"meşgulsun", "memur"},
          {"kilosu kaça", "5"},
          {"teybi kaça", "5"},
          {"kaç senelik", "5"},
          {"memleket nere", "İzmir"},
          {"tuttunmu", "h"},
      },
      .takenBack = {"k", "u", "ş", "ç", "ö", "z"},
  };
  // clang-format on
}

Answer ScriptedUser::answer(const SeenScreen& screen) {
  ++answers_;
  const auto& rows = screen.rows;
  if (screen.row < 1 || screen.row > static_cast<int>(rows.size()))
    throw std::logic_error("the cursor stands off the screen");
  const int cursorRow = screen.row;
  // At the first key of a line the cursor's row holds the prompt alone.
  const std::string prompt = rows[static_cast<std::size_t>(cursorRow - 1)];
  // What was said since the last answered prompt, the prompt included.
  int first = cursorRow - 1;
  while (first >= 1 && !answeredPrompt(rows[static_cast<std::size_t>(first - 1)])) --first;
  std::string said;
  for (int row = first + 1; row < cursorRow; ++row)
    said += rows[static_cast<std::size_t>(row - 1)] + "\n";
  said += prompt;
  const std::string above = cursorRow > 1 ? rows[static_cast<std::size_t>(cursorRow - 2)] : "";

  Answer answer;
  if (prompt == kGuessPrompt) {
    answer = {AnswerKind::Guess, guess(said), {}, {}};
  } else if (prompt == kPlainPrompt && above.ends_with(kTurnRowEnd) && !style_.turns.empty()) {
    answer = {AnswerKind::Turn, style_.turns[turns_++ % style_.turns.size()], {}, {}};
  } else if (has(said, kNameWords)) {
    answer = {AnswerKind::Name, style_.name, {}, {}};
  } else {
    answer.kind = prompt == kYesNoPrompt ? AnswerKind::YesNo : AnswerKind::Other;
    answer.line = prompt == kYesNoPrompt ? style_.yes : style_.other;
    for (const auto& [words, line] : style_.answers) {
      if (has(said, words)) {
        answer.line = line;
        break;
      }
    }
  }
  for (const std::string& letter : style_.takenBack) answer.keys += letter;
  for (std::size_t i = 0; i < style_.takenBack.size(); ++i) answer.keys += '\x7f';  // Backspace
  answer.keys += answer.line + "\r";
  answer.said = said;
  return answer;
}

std::string ScriptedUser::guess(const std::string& said) {
  if (style_.firstGame == FirstGame::CountingUp) return std::to_string(++lastGuess_);
  if (lastGuess_ != 0) {
    if (has(said, kLowerHints[0]) || has(said, kLowerHints[1])) {
      high_ = lastGuess_ - 1;
    } else if (has(said, kHigherHint)) {
      low_ = lastGuess_ + 1;
    } else {
      throw std::logic_error("no hint after the guess " + std::to_string(lastGuess_) + ": " + said);
    }
  }
  lastGuess_ = (low_ + high_) / 2;
  return std::to_string(lastGuess_);
}

std::optional<Key> AnsweringKeyboard::readKey() {
  if (exhausted() && console_ != nullptr && static_cast<int>(given.size()) < mostAnswers_) {
    given.push_back(user_.answer(console_->screen()));
    type(given.back().keys);
  }
  return ScriptedKeyboard::readKey();
}

}  // namespace tilkicano

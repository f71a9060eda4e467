// The user at the keyboard of every test and benchmark that plays a whole
// conversation: it reads the screen at a prompt and gives the keys of its
// answer. The in-memory tests and the benchmarks ask it directly; the test
// tool prints what it answers at a fixed time of day as a plan, which the
// end-to-end tests type into the real program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "testing/memory_terminal.h"

namespace tilkicano {

/// What a user reads of a screen at a prompt: its rows (UTF-8, trailing
/// blanks removed) and the cursor's row (1-based).
struct SeenScreen {
  std::vector<std::string> rows;
  int row = 1;
};

/// The screen model as a user sees it.
SeenScreen seenScreen(const Screen& screen);

/// What an answer answers, as the plan names it.
enum class AnswerKind {
  Name,   // the name question
  Guess,  // a guess in the first game
  Turn,   // an answer to the persona's guess in the second game
  YesNo,  // an "(e/h)" prompt
  Other,  // any other question
};

/// The plan's word for a kind: "name", "guess", "turn", "yes-no", "other".
std::string_view kindName(AnswerKind kind);

/// One answer: what it answers, the line it leaves for Enter, the keys that
/// type it, Enter included, and the question it was given to: the rows said
/// since the last answered prompt, one a line, the prompt last.
struct Answer {
  AnswerKind kind = AnswerKind::Other;
  std::string line;
  std::string keys;
  std::string said;
};

/// Answers whatever the program asks from what the screen shows. The
/// question is the text said since the last answered prompt on the screen
/// (a row that begins with "? ", "(e/h)? " or "tahmin et bakalım..? "), up
/// to the cursor; the user keeps nothing of the screen between answers but
/// its moves in the two games. In this order:
///   - at the first game's prompt, a guess: by halves of the range left
///     (from the hint to the last guess, "düş" or "aşşalara" for lower,
///     "çık" for higher), or counting up from 1;
///   - under the second game's guess (a row ending in "  ??"), the next of
///     the style's turn replies, in turn;
///   - to the name question, the name;
///   - the first answer of the style's table whose words were said;
///   - at an "(e/h)" prompt, the yes answer;
///   - to anything else, the other answer.
class ScriptedUser {
 public:
  enum class FirstGame { Halves, CountingUp };

  /// How the user answers. The default is the user of the end-to-end tests.
  struct Style {
    std::string name = "ali";
    std::string yes = "e";
    std::string other = "25";
    /// Answers by words of the question; the first row whose words were
    /// said wins.
    std::vector<std::pair<std::string, std::string>> answers;
    FirstGame firstGame = FirstGame::Halves;
    /// The replies to the second game's guesses, in turn and over again: ""
    /// says the guess is right, "y" higher, "d" lower, anything else ends
    /// the game.
    std::vector<std::string> turns = {""};
    /// Letters typed and taken back with Backspace before each answer.
    std::vector<std::string> takenBack;
  };

  /// The honest user of the end-to-end tests, or with `angry` one who says
  /// "y" and "d" in turn in the second game until the persona ends the run.
  static Style plain(bool angry = false);
  /// A user with an answer of its own for each question, "h" to every
  /// "(e/h)" question and letters taken back before each answer: the
  /// benchmarks' user, whose keys are each echoed.
  static Style thorough();

  ScriptedUser() = default;
  explicit ScriptedUser(Style style) : style_(std::move(style)) {}

  /// The answer to the prompt the cursor stands at. Throws std::logic_error
  /// when the first game's last guess got no hint it knows, or the cursor
  /// stands off the rows.
  Answer answer(const SeenScreen& screen);
  Answer answer(const Screen& screen) { return answer(seenScreen(screen)); }

  /// How many answers it has given.
  int answers() const { return answers_; }

 private:
  std::string guess(const std::string& said);

  Style style_;
  int answers_ = 0;
  int low_ = 1;  // the first game's secret lies in low_..high_
  int high_ = 100;
  int lastGuess_ = 0;  // 0 before the first guess
  std::size_t turns_ = 0;
};

/// Keys from a scripted user: whenever every key typed so far is used up,
/// the user's answer to the console's screen is typed as one burst. After
/// `mostAnswers` answers the input ends, so that a conversation that never
/// ends ends all the same.
class AnsweringKeyboard : public ScriptedKeyboard {
 public:
  /// From now on `user` answers what `console` shows, at most `mostAnswers`
  /// times.
  void answerAs(const Console& console, ScriptedUser user, int mostAnswers = 400) {
    console_ = &console;
    user_ = std::move(user);
    mostAnswers_ = mostAnswers;
  }

  std::optional<Key> readKey() override;

  /// Every answer given, in order.
  std::vector<Answer> given;

 private:
  const Console* console_ = nullptr;
  ScriptedUser user_;
  int mostAnswers_ = 0;
};

}  // namespace tilkicano

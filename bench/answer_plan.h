// The scripted user of the whole-conversation figures: which line to answer
// to what the persona has just said, and the keys that type it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilkicano::bench {

/// One key as the terminal sends it, and whether the line editor answers it
/// with an echo (every key but Enter changes the line on the screen).
struct TypedKey {
  std::string bytes;
  bool echoed = true;
};

/// Answers every question of the conversation so that it runs to its last
/// line: fixed answers for the questions (a name with Turkish letters, an
/// age, a height, a weight, a mood, a school, an occupation, a hometown),
/// "h" to every (e/h) question, a search by halves in the first game, and a
/// confirmed first guess in the second. The question is recognised in the
/// text said since the previous answer.
class AnswerPlan {
 public:
  /// The line to type (UTF-8, without Enter) for the question that ends
  /// `said`.
  std::string answerTo(std::string_view said);
  int answers() const { return answers_; }

  /// The keys of one answer: a few letters typed and taken back with
  /// Backspace first (more echoes to time, the line still reads `answer`),
  /// then the answer and Enter.
  static std::vector<TypedKey> keysFor(std::string_view answer);

 private:
  int answers_ = 0;
  int low_ = 1;  // the first game's secret lies in low_..high_
  int high_ = 100;
  int guess_ = 0;  // the guess answered last, 0 before the first
  bool secondGame_ = false;
};

}  // namespace tilkicano::bench

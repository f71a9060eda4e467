// The two ways the conversation reads a yes or a no.
#pragma once

#include <string_view>

namespace tilkicano {

/// Yes to an "(e/h)" question is the whole answer "e" and nothing else;
/// "E", "evet" and the empty answer all take the other branch.
inline bool isExactYes(std::string_view answer) { return answer == "e"; }

/// Yes is an answer whose first character is "e", no one whose first
/// character is "h" (lowercase only); any other answer, the empty one
/// included, is neither.
enum class FirstLetter { Yes, No, Neither };

inline FirstLetter firstLetterOf(std::string_view answer) {
  if (answer.starts_with('e')) return FirstLetter::Yes;
  if (answer.starts_with('h')) return FirstLetter::No;
  return FirstLetter::Neither;
}

}  // namespace tilkicano

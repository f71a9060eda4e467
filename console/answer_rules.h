// How an answer is taken from an edited line: the text rule and the number
// rule. Pure functions, no screen, no keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilkicano {

/// The answer text of a line (code page 857), or nothing when the line is
/// refused ("Redo from start").
std::optional<std::string> parseTextAnswer(std::string_view line);

enum class NumberError {
  None,          // accepted: value holds the answer
  Redo,          // refused with "Redo from start" only
  TypeMismatch,  // refused with "Type mismatch", then "Redo from start"
  Overflow,      // refused with "Overflow", then "Redo from start"
};

struct NumberAnswer {
  NumberError error = NumberError::None;
  float value = 0.0f;
};

/// The number of a line by the number rule.
NumberAnswer parseNumberAnswer(std::string_view line);

}  // namespace tilkicano

// How an answer is taken from an edited line: the text rule and the number
// rule. Pure functions, no screen, no keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilkicano {

/// The answer text of a line (code page 857), or nothing when the line is
/// refused ("Redo from start"). Leading blanks are skipped; a double quote
/// there opens a quoted answer that keeps its blanks and commas and may be
/// followed only by blanks; otherwise the rest of the line without trailing
/// blanks, refused when it holds a comma.
std::optional<std::string> parseTextAnswer(std::string_view line);

/// Why the number rule refused a line; which messages come before
/// "Redo from start".
enum class NumberError {
  None,          // accepted: value holds the answer
  Refused,       // refused with "Redo from start" alone, no reason before it
  TypeMismatch,  // refused with "Type mismatch", then "Redo from start"
  Overflow,      // refused with "Overflow", then "Redo from start"
};

/// The outcome of the number rule: an error, or the accepted value.
struct NumberAnswer {
  NumberError error = NumberError::None;
  float value = 0.0f;  // finite; +0 for every zero; 0 when refused
};

/// The number of a line (code page 857, any bytes): "&H", "&O" or "&" with
/// hexadecimal or octal digits as a 32-bit two's-complement value whose
/// 32768..65535 stand for -32768..-1 (Overflow beyond 32 bits), or a decimal
/// number with blanks ignored, sign, one point and an E or D exponent, of
/// which 18 significant digits count; then one type mark (!, #, % or &,
/// TypeMismatch when it does not suit), then only blanks (else Refused). The
/// value is the nearest single-precision number, rounded once; Overflow above
/// the largest finite single, zero or a denormal below the smallest.
NumberAnswer parseNumberAnswer(std::string_view line);

}  // namespace tilkicano

// The two answer rules: how an edited line becomes a text answer or a number
// answer, or is refused.
#include "console/answer_rules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tilkicano {
namespace {

/// Reads a line one character at a time; the end of the line reads as 0,
/// which no rule takes as part of a number.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  /// The character at the reading place, 0 at the end.
  char peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
  /// Whether the reading place is at the end of the line.
  bool atEnd() const { return pos_ >= line_.size(); }
  /// Moves past one character.
  void advance() { ++pos_; }
  /// Moves past the blanks at the reading place.
  void skipBlanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  /// The character at the reading place after skipping blanks, 0 at the end.
  char peekPastBlanks() {
    skipBlanks();
    return peek();
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

/// Whether c is a decimal digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The value of c as a digit of the given base (8 or 16), or -1.
int digitValue(char c, int base) {
  int v = -1;
  // clang-format off
  if (c >= '0' && c <= '9') v = c - '0';
  else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  // clang-format on
  return v < base ? v : -1;
}

/// The numeric part of a line, before its type mark.
struct Scanned {
  bool overflow = false;  // hexadecimal or octal digits beyond 32 bits
  bool whole = false;     // a "&" number: value is exact
  bool fraction = false;  // a "." was written
  bool exponent = false;  // an "E" or "D" was written
  bool negative = false;
  // A decimal number is digits × 10^scale, digits holding at most 18
  // significant digits (empty for zero).
  std::string digits;
  long scale = 0;
  double wholeValue = 0;  // the value of a "&" number
};

/// Limit for the written exponent: far beyond every single- or
/// double-precision value, small enough that adding the shift of 255 digits
/// cannot overflow.
constexpr long kExponentLimit = 100000;
constexpr std::size_t kSignificantDigits = 18;

/// "&H" with hexadecimal digits, "&O" or a bare "&" with octal digits; the
/// digits end at the first other character. The reader stands after the "&".
void scanBased(LineReader& in, Scanned& out) {
  out.whole = true;
  int base = 8;
  if (in.peek() == 'H' || in.peek() == 'h') {
    base = 16;
    in.advance();
  } else if (in.peek() == 'O' || in.peek() == 'o') {
    in.advance();
  }
  std::uint64_t value = 0;
  for (int d; (d = digitValue(in.peek(), base)) >= 0; in.advance()) {
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFu) {
      out.overflow = true;
      value &= 0xFFFFFFFFu;  // keeps the arithmetic bounded; the line is refused
    }
  }
  // 32-bit two's complement, then 32768..65535 as the negative 16-bit values.
  std::int64_t signedValue = value >= 0x80000000u ? static_cast<std::int64_t>(value) - 0x100000000
                                                  : static_cast<std::int64_t>(value);
  if (signedValue >= 32768 && signedValue <= 65535) signedValue -= 65536;
  out.wholeValue = static_cast<double>(signedValue);
}

/// A decimal number with blanks ignored wherever they stand: sign, digits
/// with at most one point, and an exponent with "E" or "D". Stops at the
/// first character that does not fit, with blanks before it skipped.
void scanDecimal(LineReader& in, Scanned& out) {
  char c = in.peekPastBlanks();
  if (c == '+' || c == '-') {
    out.negative = c == '-';
    in.advance();
  }
  std::size_t dropped = 0;  // significant digits after the 18th
  for (c = in.peekPastBlanks(); isDigit(c) || (c == '.' && !out.fraction);
       c = in.peekPastBlanks()) {
    in.advance();
    if (c == '.') {
      out.fraction = true;
      continue;
    }
    if (c == '0' && out.digits.empty()) {
      if (out.fraction) --out.scale;  // a leading zero after the point
      continue;
    }
    if (out.digits.size() < kSignificantDigits) {
      out.digits += c;
      if (out.fraction) --out.scale;
    } else if (!out.fraction) {
      ++dropped;  // not kept, but still a place before the point
    }
  }
  out.scale += static_cast<long>(dropped);

  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    out.exponent = true;
    in.advance();
    bool negative = false;
    c = in.peekPastBlanks();
    if (c == '+' || c == '-') {
      negative = c == '-';
      in.advance();
    }
    long written = 0;
    for (c = in.peekPastBlanks(); isDigit(c); c = in.peekPastBlanks()) {
      in.advance();
      written = written * 10 + (c - '0');
      if (written > kExponentLimit) written = kExponentLimit;
    }
    out.scale += negative ? -written : written;
  }
}

/// Whether a decimal number lies in -32768..32767; only asked for numbers
/// without point or exponent, whose value is digits × 10^scale with scale
/// 0 unless digits were dropped.
bool fitsSixteenBits(const Scanned& s) {
  if (s.digits.empty()) return true;
  if (s.scale != 0 || s.digits.size() > 5) return false;
  const long magnitude = std::strtol(s.digits.c_str(), nullptr, 10);
  return s.negative ? magnitude <= 32768 : magnitude <= 32767;
}

/// The nearest single-precision value of digits × 10^scale, correctly
/// rounded in one step, or nothing when it exceeds the largest finite single.
std::optional<float> toSingle(const Scanned& s) {
  if (s.whole) return static_cast<float>(s.wholeValue);
  if (s.digits.empty()) return 0.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%se%ld", s.digits.c_str(), s.scale);
  const float magnitude = std::strtof(text, nullptr);
  if (std::isinf(magnitude)) return std::nullopt;
  if (magnitude == 0.0f) return 0.0f;  // too small: zero, without a sign
  return s.negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<std::string> parseTextAnswer(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  if (line[start] == '"') {
    const std::size_t close = line.find('"', start + 1);
    if (close == std::string_view::npos) return std::string(line.substr(start + 1));
    if (line.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
    return std::string(line.substr(start + 1, close - start - 1));
  }
  const std::string_view answer = line.substr(start, line.find_last_not_of(' ') - start + 1);
  if (answer.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(answer);
}

NumberAnswer parseNumberAnswer(std::string_view line) {
  LineReader in(line);
  Scanned number;
  in.skipBlanks();
  if (in.peek() == '&') {
    in.advance();
    scanBased(in, number);
  } else {
    scanDecimal(in, number);
  }

  // One type mark right after the number.
  const char mark = in.peek();
  if (mark == '%' || mark == '&') {
    in.advance();
    if (number.fraction || number.exponent) return {NumberError::TypeMismatch, 0.0f};
    if (mark == '%') {
      const bool fits = number.whole ? !number.overflow && number.wholeValue >= -32768 &&
                                           number.wholeValue <= 32767
                                     : fitsSixteenBits(number);
      if (!fits) return {NumberError::TypeMismatch, 0.0f};
    }
  } else if (mark == '!' || mark == '#') {
    in.advance();
  }

  in.skipBlanks();
  if (!in.atEnd()) return {NumberError::Refused, 0.0f};
  if (number.overflow) return {NumberError::Overflow, 0.0f};
  const std::optional<float> value = toSingle(number);
  if (!value) return {NumberError::Overflow, 0.0f};
  return {NumberError::None, *value};
}

}  // namespace tilkicano

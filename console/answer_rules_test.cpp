#include "console/answer_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "console/console.h"

namespace tilkicano {
namespace {

TEST(TextRule, AnswersAndRefusals) {
  struct Case {
    std::string line;
    std::optional<std::string> answer;  // nothing: "Redo from start"
  };
  const std::optional<std::string> refused;
  const Case cases[] = {
      {"  ali  ", "ali"},
      {"", ""},
      {"    ", ""},
      {"E", "E"},
      {"Ali  Veli ", "Ali  Veli"},
      {"ali, veli", refused},
      {",", refused},
      {"ali,", refused},
      // Inside quotes a comma and the blanks stay.
      {R"("ali, veli")", "ali, veli"},
      {R"(   " ali ")", " ali "},
      {R"("")", ""},
      // Without a closing quote the answer runs to the end of the line.
      {R"("  ali)", "  ali"},
      {R"("ali, )", "ali, "},
      {R"(")", ""},
      // After a closing quote only blanks.
      {R"("ali"   )", "ali"},
      {R"("ali" x)", refused},
      {R"("ali"")", refused},
      {R"("ali",)", refused},
      // A quote that does not open the answer is an ordinary character.
      {R"(a"b" c)", R"(a"b" c)"},
      // Code page 857 letters and the control glyphs a user can type.
      {"  kaç yaşında  "_cp, "kaç yaşında"_cp},
      {std::string("\x01x\x7f\xff"), std::string("\x01x\x7f\xff")},
      {std::string(255, 'a'), std::string(255, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseTextAnswer(c.line), c.answer) << "line '" << fromCp857(c.line) << "'";
  }
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(NumberRule, AnswersAndRefusals) {
  using E = NumberError;
  struct Case {
    std::string line;
    E error;
    float value;  // compared bit for bit when accepted
  };
  const float largest = std::numeric_limits<float>::max();
  const float afterOne = std::nextafter(1.0f, 2.0f);
  const Case cases[] = {
      // Plain decimals, blanks ignored wherever they stand.
      {"42", E::None, 42.0f},
      {" 42 ", E::None, 42.0f},
      {"4 2", E::None, 42.0f},
      {"5 5 5", E::None, 555.0f},
      {"- 5", E::None, -5.0f},
      {"", E::None, 0.0f},
      {"   ", E::None, 0.0f},
      {"-7.5", E::None, -7.5f},
      {".5", E::None, 0.5f},
      {"0.50", E::None, 0.5f},
      {"007", E::None, 7.0f},
      {"0.1", E::None, 0.1f},
      {"123456789", E::None, 123456792.0f},
      // Exponents with E or D in either case; a letter alone is exponent 0.
      {"1e3", E::None, 1000.0f},
      {"1 E 3", E::None, 1000.0f},
      {"1000!", E::None, 1000.0f},
      {"1D2", E::None, 100.0f},
      {"1d-2", E::None, 0.01f},
      {"2.5E+3", E::None, 2500.0f},
      {"1e", E::None, 1.0f},
      {"1e+", E::None, 1.0f},
      {"-1E-", E::None, -1.0f},
      {"E5", E::None, 0.0f},
      // Nothing but a sign or a point is zero, always without a sign.
      {"+", E::None, 0.0f},
      {"-", E::None, 0.0f},
      {"-0", E::None, 0.0f},
      {".", E::None, 0.0f},
      {". ", E::None, 0.0f},
      // Eighteen significant digits; the dropped ones before the point still
      // count for the size.
      {"1" + std::string(20, '0'), E::None, 1e20f},
      {std::string(30, '0') + "1", E::None, 1.0f},
      {"." + std::string(28, '0') + "1234567890123456789012", E::None, 1.23456789012345678e-29f},
      // 1 + 2^-24 lies halfway between 1 and the next single. Cut to 18
      // digits this line lies below the halfway point, in full above it.
      {"1.000000059604644775390625001", E::None, 1.0f},
      // 2^24 + 1 is halfway as well: the digit that would lift it is dropped.
      {"16777217.0000000000001", E::None, 16777216.0f},
      // Just above halfway: through a double this would round to the
      // halfway point and then to even, down to 1.
      {"1.00000005960464478", E::None, afterOne},
      // The end of the single-precision range.
      {"3.4028235E+38", E::None, largest},
      {"-3.4028235E+38", E::None, -largest},
      {"340282346638528859811704183484516925440", E::None, largest},
      {"3.4028236E+38", E::Overflow, 0.0f},
      {"1e39", E::Overflow, 0.0f},
      {"-1e39", E::Overflow, 0.0f},
      {"1e400", E::Overflow, 0.0f},
      {"1e99999999999999999999", E::Overflow, 0.0f},
      {std::string(255, '9'), E::Overflow, 0.0f},
      // Tiny values become a denormal or zero.
      {"1e-40", E::None, 1e-40f},
      {"1.4e-45", E::None, std::numeric_limits<float>::denorm_min()},
      {"7.1e-46", E::None, std::numeric_limits<float>::denorm_min()},
      {"7e-46", E::None, 0.0f},
      {"1e-46", E::None, 0.0f},
      {"-1e-46", E::None, 0.0f},
      {"1e-400", E::None, 0.0f},
      {"1e-99999999999999999999", E::None, 0.0f},
      {"0e99999999999", E::None, 0.0f},
      // Hexadecimal and octal: 32-bit two's complement, 32768..65535 negative.
      {"&H1F", E::None, 31.0f},
      {"  &h1f", E::None, 31.0f},
      {"&17", E::None, 15.0f},
      {"&O17", E::None, 15.0f},
      {"&HFFFF", E::None, -1.0f},
      {"&H8000", E::None, -32768.0f},
      {"&H7FFF", E::None, 32767.0f},
      {"&H10000", E::None, 65536.0f},
      {"&HFFFFFFFF", E::None, -1.0f},
      {"&H80000000", E::None, -2147483648.0f},
      {"&O37777777777", E::None, -1.0f},
      {"&H0000000000FF", E::None, 255.0f},
      {"&H", E::None, 0.0f},
      {"&H1F ", E::None, 31.0f},
      {"&H100000000", E::Overflow, 0.0f},
      {"&O40000000000", E::Overflow, 0.0f},
      {"&8", E::Refused, 0.0f},
      {"&H1G", E::Refused, 0.0f},
      {"&H1 F", E::Refused, 0.0f},
      {"& H1F", E::Refused, 0.0f},
      // Type marks.
      {"32767%", E::None, 32767.0f},
      {"-32768%", E::None, -32768.0f},
      {"%", E::None, 0.0f},
      {"40000&", E::None, 40000.0f},
      {"5#", E::None, 5.0f},
      {"5 !", E::None, 5.0f},
      {"5% ", E::None, 5.0f},
      {"&HFFFF%", E::None, -1.0f},
      {"&H1F&", E::None, 31.0f},
      {"1.5%", E::TypeMismatch, 0.0f},
      {"40000%", E::TypeMismatch, 0.0f},
      {"32768%", E::TypeMismatch, 0.0f},
      {"-32769%", E::TypeMismatch, 0.0f},
      {"1" + std::string(20, '0') + "%", E::TypeMismatch, 0.0f},
      {"1e3%", E::TypeMismatch, 0.0f},
      {"1e%", E::TypeMismatch, 0.0f},
      {"1e39%", E::TypeMismatch, 0.0f},
      {"1.5&", E::TypeMismatch, 0.0f},
      {"1e3&", E::TypeMismatch, 0.0f},
      {"&H10000%", E::TypeMismatch, 0.0f},
      {"5!!", E::Refused, 0.0f},
      {"5% x", E::Refused, 0.0f},
      // After the number only blanks.
      {"abc", E::Refused, 0.0f},
      {"12abc", E::Refused, 0.0f},
      {"1,5", E::Refused, 0.0f},
      {"1.2.3", E::Refused, 0.0f},
      {"5 5 x", E::Refused, 0.0f},
      {"--5", E::Refused, 0.0f},
      {"5-", E::Refused, 0.0f},
      {"1e3.5", E::Refused, 0.0f},
      {"1ee", E::Refused, 0.0f},
      {"1e39 x", E::Refused, 0.0f},
      {"\"5\"", E::Refused, 0.0f},
      {"5\x01", E::Refused, 0.0f},
  };
  for (const Case& c : cases) {
    const NumberAnswer answer = parseNumberAnswer(c.line);
    EXPECT_EQ(answer.error, c.error) << "line '" << c.line << "'";
    if (c.error == E::None && answer.error == E::None) {
      EXPECT_EQ(bitsOf(answer.value), bitsOf(c.value))
          << "line '" << c.line << "' gave " << answer.value << ", not " << c.value;
    }
  }
}

}  // namespace
}  // namespace tilkicano

// Code page 857 text: the program's strings, one byte a character and a
// screen cell, to and from UTF-8, and which codes a line may hold. Reached
// from other rooms through console/console.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilkicano {

/// Texts inside the program are strings of code page 857 bytes: one byte, one
/// character, one screen cell. Source files are UTF-8, so literals are
/// converted with toCp857 (or the _cp suffix). Characters code page 857 lacks
/// are dropped.
std::string toCp857(std::string_view utf8);

/// The UTF-8 form of a code page 857 text, each byte shown as its glyph
/// (0x01..0x1F and 0x7F as the PC glyphs, 0x00 as a blank).
std::string fromCp857(std::string_view cp857);

/// Appends the UTF-8 bytes of a character of the basic plane.
void appendUtf8(std::string& out, char32_t codePoint);

/// The Unicode glyph of one code page 857 byte.
char32_t glyphOf(std::uint8_t code);

/// The code page 857 byte of a Unicode character that can be typed as a
/// character key, or nothing when code page 857 has no such character.
std::optional<std::uint8_t> cp857Of(char32_t codePoint);

inline std::string operator""_cp(const char* utf8, std::size_t size) {
  return toCp857(std::string_view(utf8, size));
}

/// The control codes that a character key puts into a line as their PC
/// glyphs (Ctrl-A, Ctrl-D, Ctrl-O, Ctrl-P, Ctrl-Q, Ctrl-S, Ctrl-V..Ctrl-Z);
/// every other control code is an editing key or nothing.
constexpr bool isGlyphControl(std::uint8_t code) {
  // clang-format off
  switch (code) {
    case 0x01: case 0x04: case 0x0F: case 0x10: case 0x11: case 0x13:
    case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
      return true;
    default:
      return false;
  }
  // clang-format on
}

/// A code that a character key may put into a line: 0x20..0xFF except 0xFD,
/// and the control codes that are shown as their glyphs.
constexpr bool isLineCharacter(std::uint8_t code) {
  return code >= 0x20 ? code != 0xFD : isGlyphControl(code);
}

/// Reads UTF-8 one byte at a time: start() at a lead byte, add() for each
/// continuation byte until complete(). A character is valid when it is the
/// shortest form of a code point up to U+10FFFF outside the surrogates.
class Utf8Decoder {
 public:
  /// Begins a character; false for a byte that cannot lead one (ASCII, a
  /// continuation byte, C0, C1, F5..FF).
  bool start(std::uint8_t lead);
  /// Takes the next byte of the character; false when it is not a
  /// continuation byte, which cuts the character short.
  bool add(std::uint8_t byte);
  /// True once the character has all its bytes.
  bool complete() const { return remaining_ == 0; }
  /// The code point of a complete character; nothing when it is not valid.
  std::optional<char32_t> codePoint() const;

 private:
  std::uint32_t codePoint_ = 0;
  std::uint32_t minimum_ = 0;
  int remaining_ = 0;
};

}  // namespace tilkicano

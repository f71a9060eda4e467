// The shape of a well-formed UTF-8 character, for the room's writers and
// filters that must pass on only whole, valid characters.
#pragma once

#include <cstddef>

namespace tilkicano {

/// The length of the UTF-8 character that starts with `lead`: 1 for ASCII,
/// 2 to 4 for a lead byte, 0 for a byte that starts no character.
inline std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// Whether `byte` may stand at `index` of a character that starts with
/// `lead`: a continuation byte, narrowed after the leads that would otherwise
/// give an overlong form, a surrogate or a code beyond U+10FFFF.
inline bool utf8Continues(unsigned char lead, std::size_t index, unsigned char byte) {
  if (index == 1) {
    if (lead == 0xE0) return byte >= 0xA0 && byte <= 0xBF;
    if (lead == 0xED) return byte >= 0x80 && byte <= 0x9F;
    if (lead == 0xF0) return byte >= 0x90 && byte <= 0xBF;
    if (lead == 0xF4) return byte >= 0x80 && byte <= 0x8F;
  }
  return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace tilkicano

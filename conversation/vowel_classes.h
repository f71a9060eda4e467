// The four vowel classes of Turkish suffix harmony, shared by the hometown
// remarks and the good-bye.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"

namespace tilkicano {

/// How many vowel classes there are; they are tested as 0, 1, 2, 3, in this
/// order: "i e", "ı a", "ö ü", "o u".
inline constexpr std::size_t kVowelClassCount = 4;

/// Whether one of the two lowercase letters of the class occurs anywhere in
/// the ending letters. Code page 857 bytes compared exactly: uppercase vowels
/// never match, and the dotted "i" and the dotless "ı" are in different classes.
inline bool vowelClassMatches(std::size_t vowelClass, std::string_view endings) {
  static const std::array<std::string, kVowelClassCount> letters = {"ie"_cp, "ıa"_cp, "öü"_cp,
                                                                    "ou"_cp};
  return endings.find_first_of(letters[vowelClass]) != std::string_view::npos;
}

}  // namespace tilkicano

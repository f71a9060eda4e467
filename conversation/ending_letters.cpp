// The ending letters of a word: what the suffixes of the hometown remarks and
// the good-bye are matched against.
#include "conversation/sections.h"

namespace tilkicano {

/// The last three characters of a code page 857 text, or the whole text when
/// it has fewer; never fails, the empty text gives the empty text.
std::string endingLetters(std::string_view text) {
  return std::string(text.size() > 3 ? text.substr(text.size() - 3) : text);
}

}  // namespace tilkicano

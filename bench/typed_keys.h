// The scripted user's keys as the whole-conversation figures type them: one
// key at a time, each but Enter awaited as an echo.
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

/// The keys of an answer (UTF-8 text, Backspace, Enter), one per character.
std::vector<TypedKey> typedKeys(std::string_view keys);

}  // namespace tilkicano::bench

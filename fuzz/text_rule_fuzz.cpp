// Feeds arbitrary lines to the text rule and checks what an answer must
// always be.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/answer_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 255) size = 255;  // the line editor hands over at most 255 characters
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const std::optional<std::string> answer = tilkicano::parseTextAnswer(line);
  if (answer != tilkicano::parseTextAnswer(line)) __builtin_trap();
  if (!answer) return 0;

  // The answer is a piece of the line: never longer, and found in it.
  if (answer->size() > line.size()) __builtin_trap();
  if (line.find(*answer) == std::string_view::npos) __builtin_trap();
  // Outside quotes no comma survives, and no blank stands at either end.
  const std::size_t start = line.find_first_not_of(' ');
  const bool quoted = start != std::string_view::npos && line[start] == '"';
  if (!quoted && !answer->empty()) {
    if (answer->find(',') != std::string::npos) __builtin_trap();
    if (answer->front() == ' ' || answer->back() == ' ') __builtin_trap();
  }
  // A quoted answer never holds the quote that closes it.
  if (quoted && answer->find('"') != std::string::npos) __builtin_trap();
  return 0;
}

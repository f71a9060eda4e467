// Placeholder answer rules.
#include "console/answer_rules.h"

#include <cstdlib>

namespace tilkicano {

std::optional<std::string> parseTextAnswer(std::string_view line) {
  std::size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  std::size_t e = line.find_last_not_of(' ');
  return std::string(line.substr(b, e - b + 1));
}

NumberAnswer parseNumberAnswer(std::string_view line) {
  std::string s(line);
  return {NumberError::None, std::strtof(s.c_str(), nullptr)};
}

}  // namespace tilkicano

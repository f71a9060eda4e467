// Placeholder line input.
#include "console/answer_rules.h"
#include "console/console.h"

namespace tilkicano {

std::string Console::readLine(std::string_view prompt) {
  putText(prompt);
  putText("? ");
  std::string line = editLine();
  lineEnd();
  flush();
  return parseTextAnswer(line).value_or("");
}

float Console::readNumber(std::string_view prompt) {
  putText(prompt);
  putText("? ");
  std::string line = editLine();
  lineEnd();
  flush();
  return parseNumberAnswer(line).value;
}

}  // namespace tilkicano

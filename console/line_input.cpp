// Line input: one question is the prompt with "? ", an edited line, a line end
// and the answer rule; a refused line gets the redo sequence and the same
// question again, as often as needed.
#include "console/answer_rules.h"
#include "console/console.h"

namespace tilkicano {

namespace {

/// Writes the prompt and "? " without the fit rule, edits a line and ends
/// the row from where the cursor stood when Enter was pressed.
std::string askOnce(Console& console, std::string_view prompt) {
  console.putText(prompt);
  console.putText("? ");
  std::string line = console.editLine();
  console.lineEnd();
  console.flush();
  return line;
}

/// The refusal of a line: an empty row, the message of the error if it has
/// one, and "Redo from start", each on a row of its own.
void redo(Console& console, NumberError error) {
  console.lineEnd();
  if (error == NumberError::TypeMismatch) {
    console.putText("Type mismatch");
    console.lineEnd();
  } else if (error == NumberError::Overflow) {
    console.putText("Overflow");
    console.lineEnd();
  }
  console.putText("Redo from start");
  console.lineEnd();
  console.flush();
}

}  // namespace

std::string Console::readLine(std::string_view prompt) {
  for (;;) {
    std::optional<std::string> answer = parseTextAnswer(askOnce(*this, prompt));
    if (answer) return *std::move(answer);
    redo(*this, NumberError::Redo);
  }
}

float Console::readNumber(std::string_view prompt) {
  for (;;) {
    const NumberAnswer answer = parseNumberAnswer(askOnce(*this, prompt));
    if (answer.error == NumberError::None) return answer.value;
    redo(*this, answer.error);
  }
}

}  // namespace tilkicano

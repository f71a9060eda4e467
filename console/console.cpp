// The console's operations: texts and number items written with the fit
// rule, the cursor as it is reported and moved, and the questions, each an
// edited line taken by the text or the number rule, with the redo sequence
// and the same question again, as often as needed.
#include "console/console.h"

#include <algorithm>

#include "console/answer_rules.h"
#include "console/line_editor.h"
#include "console/number_format.h"

namespace tilkicano {

// Sizes below 1 column or 2 rows are raised to those minimums. The sink and keyboard are held by
// reference, so both must outlive the console.
Console::Console(ScreenSink& sink, Keyboard& keyboard, int width, int height)
    : sink_(sink), keyboard_(keyboard), screen_(std::max(width, 1), std::max(height, 2), &sink) {}

// --- output ---------------------------------------------------------------

void Console::fitItem(std::size_t length) {
  const int c = screen_.column();
  // At column 75 of 80, 80 - 75 + 1 = 6 cells are left, so 10 characters move down. A pending wrap
  // counts as column 81, which leaves 0 cells, so any non-empty item starts a new row.
  if (c > 1 && length > static_cast<std::size_t>(screen_.width() - c + 1)) screen_.lineEnd();
}

void Console::clearScreen() {
  screen_.clear();
  present();
}

void Console::print(std::string_view text) {
  if (text.empty()) return;  // fits anywhere and writes nothing
  fitItem(text.size());
  screen_.putText(text);
  present();
}

void Console::printLine(std::string_view text) {
  if (!text.empty()) {
    fitItem(text.size());
    screen_.putText(text);
  }
  // After text that exactly filled its row, this completes the pending wrap instead of adding an
  // empty row.
  screen_.lineEnd();
  present();
}

void Console::printNumber(float value) { print(formatNumber(value)); }
void Console::printNumber(std::int16_t value) { print(formatNumber(value)); }
void Console::printNumberLine(float value) { printLine(formatNumber(value)); }
void Console::printNumberLine(std::int16_t value) { printLine(formatNumber(value)); }

void Console::newLine() {
  screen_.lineEnd();
  present();
}

int Console::cursorRow() const {
  const int row = screen_.row();
  if (!screen_.wrapPending()) return row;
  // With 25 rows, a wrap pending on row 1 reports 2, but on row 24 it still reports 24, because
  // the next write scrolls the window.
  return row >= screen_.height() - 1 ? screen_.height() - 1 : row + 1;
}

int Console::cursorColumn() const { return screen_.wrapPending() ? 1 : screen_.column(); }

void Console::moveCursor(int row, int column) {
  // The clamp keeps a caller from reaching width + 1, the column that stands for a pending wrap.
  screen_.placeCursor(row, std::clamp(column, 1, screen_.width()));
  present();
}

// --- input ----------------------------------------------------------------

std::string Console::editLine() { return LineEditor(screen_, sink_, keyboard_).run(); }

std::string Console::askOnce(std::string_view prompt) {
  screen_.putText(prompt);
  screen_.putText("? ");
  std::string line = editLine();
  // If Enter was pressed on the first row of a two-row answer, later output starts on its second
  // row. RunEnded from editLine() skips this step.
  screen_.lineEnd();
  present();
  return line;
}

void Console::redo(std::string_view reason) {
  screen_.lineEnd();
  if (!reason.empty()) {
    screen_.putText(reason);
    screen_.lineEnd();
  }
  screen_.putText(kRedoFromStart);
  screen_.lineEnd();
  present();
}

std::string Console::readLine(std::string_view prompt) {
  // Only an accepted answer or RunEnded leaves this loop.
  for (;;) {
    std::optional<std::string> answer = parseTextAnswer(askOnce(prompt));
    if (answer) return *std::move(answer);
    redo("");
  }
}

float Console::readNumber(std::string_view prompt) {
  for (;;) {
    const NumberAnswer answer = parseNumberAnswer(askOnce(prompt));
    // Each break leaves only the switch, so the loop asks again.
    switch (answer.error) {
      case NumberError::None: return answer.value;
      case NumberError::Refused: redo(""); break;
      case NumberError::TypeMismatch: redo(kTypeMismatch); break;
      case NumberError::Overflow: redo(kOverflow); break;
    }
  }
}

}  // namespace tilkicano

// The console's screen output: the character rule, the line end with its
// scrolling of rows 1..H-1, the fit rule, the number items and the cursor.
#include <algorithm>

#include "console/console.h"
#include "console/number_format.h"

namespace tilkicano {

Screen::Screen(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ' ') {}

std::string Screen::rowText(int row) const {
  std::string cp;
  for (int column = 1; column <= width_; ++column) {
    const std::uint8_t code = cell(row, column);
    cp.push_back(static_cast<char>(code == 0 ? ' ' : code));
  }
  while (!cp.empty() && cp.back() == ' ') cp.pop_back();
  return fromCp857(cp);
}

Console::Console(ScreenSink& sink, Keyboard& keyboard, int width, int height)
    : sink_(sink), keyboard_(keyboard), screen_(std::max(width, 1), std::max(height, 2)) {}

// --- the character rules --------------------------------------------------

void Console::scrollWindow() {
  sink_.beforeScroll(screen_);
  const int w = screen_.width_;
  const int window = screen_.height_ - 1;  // rows 1..H-1 scroll, row H stays
  auto& cells = screen_.cells_;
  std::copy(cells.begin() + w, cells.begin() + static_cast<std::ptrdiff_t>(window) * w,
            cells.begin());
  std::fill(cells.begin() + static_cast<std::ptrdiff_t>(window - 1) * w,
            cells.begin() + static_cast<std::ptrdiff_t>(window) * w, ' ');
  ++scrolls_;
}

void Console::lineEnd() {
  screen_.column_ = 1;
  if (screen_.row_ >= screen_.height_ - 1) {
    scrollWindow();
    screen_.row_ = screen_.height_ - 1;
  } else {
    ++screen_.row_;
  }
}

void Console::putChar(std::uint8_t code) {
  if (screen_.wrapPending()) lineEnd();
  screen_.at(screen_.row_, screen_.column_) = code;
  ++screen_.column_;  // past the last column this is the pending wrap
}

void Console::putText(std::string_view text) {
  for (char c : text) putChar(static_cast<std::uint8_t>(c));
}

void Console::fitItem(std::size_t length) {
  const int c = screen_.column_;
  if (c > 1 && length > static_cast<std::size_t>(screen_.width_ - c + 1)) lineEnd();
}

void Console::setCursorVisible(bool visible, CursorShape shape) {
  screen_.cursorVisible_ = visible;
  screen_.cursorShape_ = shape;
}

void Console::beep() { sink_.bell(); }

void Console::flush() { sink_.present(screen_); }

// --- output operations ----------------------------------------------------

void Console::clearScreen() {
  std::fill(screen_.cells_.begin(), screen_.cells_.end(), ' ');
  screen_.row_ = 1;
  screen_.column_ = 1;
  flush();
}

void Console::print(std::string_view text) {
  if (text.empty()) return;  // fits anywhere and writes nothing
  fitItem(text.size());
  putText(text);
  flush();
}

void Console::printLine(std::string_view text) {
  if (!text.empty()) {
    fitItem(text.size());
    putText(text);
  }
  lineEnd();
  flush();
}

void Console::printNumber(float value) { print(formatNumber(value)); }
void Console::printNumber(std::int16_t value) { print(formatNumber(value)); }
void Console::printNumberLine(float value) { printLine(formatNumber(value)); }
void Console::printNumberLine(std::int16_t value) { printLine(formatNumber(value)); }

void Console::newLine() {
  lineEnd();
  flush();
}

int Console::cursorRow() const {
  if (!screen_.wrapPending()) return screen_.row_;
  return screen_.row_ >= screen_.height_ - 1 ? screen_.height_ - 1 : screen_.row_ + 1;
}

int Console::cursorColumn() const { return screen_.wrapPending() ? 1 : screen_.column_; }

void Console::moveCursor(int row, int column) {
  screen_.row_ = std::clamp(row, 1, screen_.height_);
  screen_.column_ = std::clamp(column, 1, screen_.width_);
  flush();
}

std::optional<Key> Console::nextKey() { return keyboard_.readKey(); }

}  // namespace tilkicano

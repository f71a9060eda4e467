// The screen model: the cells, the cursor with its pending wrap, the
// character rule and the line end with its scrolling of rows 1..H-1.
#include "console/screen.h"

#include <algorithm>

#include "console/cp857.h"

namespace tilkicano {

void scrollRowsUp(std::span<std::uint8_t> cells, int width, int bottomRow) {
  const auto w = static_cast<std::ptrdiff_t>(width);
  const auto bottom = static_cast<std::ptrdiff_t>(bottomRow);
  std::copy(cells.begin() + w, cells.begin() + bottom * w, cells.begin());
  std::fill(cells.begin() + (bottom - 1) * w, cells.begin() + bottom * w, ' ');
}

Screen::Screen(int width, int height, ScrollListener* listener)
    : width_(width),
      height_(height),
      listener_(listener),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ' ') {}

std::string Screen::rowText(int row) const {
  std::string cp;
  for (int column = 1; column <= width_; ++column) {
    cp.push_back(static_cast<char>(cell(row, column)));
  }
  // 0x00 shows as a blank, so it is trimmed like one.
  while (!cp.empty() && isBlankCell(static_cast<std::uint8_t>(cp.back()))) cp.pop_back();
  return fromCp857(cp);
}

void Screen::put(std::uint8_t code) {
  if (wrapPending()) lineEnd();
  at(row_, column_) = code;
  ++column_;  // past the last column this is the pending wrap
}

void Screen::putText(std::string_view text) {
  for (char c : text) put(static_cast<std::uint8_t>(c));
}

void Screen::lineEnd() {
  column_ = 1;
  const int window = height_ - 1;  // rows 1..H-1 scroll, row H stays
  if (row_ < window) {
    ++row_;
    return;
  }
  if (listener_ != nullptr) listener_->beforeScroll(*this);
  scrollRowsUp(cells_, width_, window);
  ++scrolls_;
  row_ = window;
}

void Screen::placeCursor(int row, int column) {
  row_ = std::clamp(row, 1, height_);
  column_ = std::clamp(column, 1, width_ + 1);
}

void Screen::setCursor(bool visible, CursorShape shape) {
  cursorVisible_ = visible;
  cursorShape_ = shape;
}

void Screen::clear() {
  std::fill(cells_.begin(), cells_.end(), ' ');
  row_ = 1;
  column_ = 1;
}

}  // namespace tilkicano

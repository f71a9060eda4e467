// The screen model: the cells, the cursor with its pending wrap, and the
// sink that the console hands every change to. Reached from other rooms
// through console/console.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tilkicano {

enum class CursorShape : std::uint8_t { Underline, Block };

class Screen;

/// A cell that shows nothing: a blank, or one never written (code 0).
constexpr bool isBlankCell(std::uint8_t code) { return code == ' ' || code == 0; }

/// Told right before the text window of a screen scrolls, so that what was
/// written on its bottom row can be sent before the scroll itself.
class ScrollListener {
 public:
  virtual ~ScrollListener() = default;
  virtual void beforeScroll(const Screen& screen) = 0;
};

/// Scrolls rows 1..bottomRow of a screen of `width` columns up by one row
/// and blanks row bottomRow; the rows below it stay.
void scrollRowsUp(std::span<std::uint8_t> cells, int width, int bottomRow);

/// The W x H cells, the cursor and its pending wrap, kept by the program
/// itself and never read back from the terminal, with the character rule and
/// the line end. Rows and columns count from 1; column W + 1 means a wrap is
/// pending. The text window is rows 1..H-1: a line end on its last row
/// scrolls it, and row H never scrolls.
class Screen {
 public:
  /// A blank screen, the cursor at row 1, column 1; `listener` (if any) hears
  /// of every scroll before it happens.
  Screen(int width, int height, ScrollListener* listener = nullptr);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }
  bool blankAt(int row, int column) const { return isBlankCell(cell(row, column)); }
  /// The W cells of one row.
  const std::uint8_t* rowData(int row) const {
    return &cells_[static_cast<std::size_t>((row - 1) * width_)];
  }
  /// The raw cursor: column W + 1 while a wrap is pending.
  int row() const { return row_; }
  int column() const { return column_; }
  bool wrapPending() const { return column_ > width_; }
  bool cursorVisible() const { return cursorVisible_; }
  CursorShape cursorShape() const { return cursorShape_; }
  /// How often the text window has scrolled since the start.
  long scrolls() const { return scrolls_; }

  /// One row as UTF-8 with its trailing blanks removed.
  std::string rowText(int row) const;

  /// The character rule: a pending wrap is taken first (a line end), then
  /// the code goes into the cursor's cell and the cursor one column on,
  /// which past the last column leaves a wrap pending.
  void put(std::uint8_t code);
  /// put() for each character, without any fit rule.
  void putText(std::string_view text);
  /// The line end: column 1 of the next row, or of the last row of the text
  /// window after scrolling it when the cursor stood on or below that row.
  void lineEnd();
  /// Puts the cursor on a cell, kept inside the screen; column W + 1 leaves
  /// a wrap pending.
  void placeCursor(int row, int column);
  void setCursor(bool visible, CursorShape shape = CursorShape::Underline);
  /// Blanks every cell and homes the cursor.
  void clear();

 private:
  std::uint8_t& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }

  int width_;
  int height_;
  ScrollListener* listener_;
  std::vector<std::uint8_t> cells_;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::Underline;
  long scrolls_ = 0;
};

/// Where the console's screen goes: the terminal, a transcript, or nothing in
/// tests. The console calls present() at the end of every operation that
/// changes the screen or the cursor, and beforeScroll() right before the text
/// window scrolls, so that a sink can send what was written on the bottom row
/// and then the scroll itself, in the order they happened.
class ScreenSink : public ScrollListener {
 public:
  virtual void present(const Screen& screen) = 0;
  /// Sound the bell; it reaches the terminal with the next present().
  virtual void bell() = 0;
};

}  // namespace tilkicano

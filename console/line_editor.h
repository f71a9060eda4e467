// The line editor: one answer typed and edited at the cursor.
#pragma once

#include <cstddef>
#include <string>

#include "console/console.h"

namespace tilkicano {

/// One edited line: the text, the edit position, insert mode and the start
/// cell, which moves up whenever the text window scrolls. The line is shown
/// from its start cell on with the screen's own character rule; every key is
/// handled, the changed cells written again, the cursor put on the cell of
/// the edit position, and the whole handed to the sink in one present().
class LineEditor {
 public:
  /// The longest line a user can type.
  static constexpr std::size_t kMaxLine = 255;

  /// Edits at the screen's cursor, with keys from `keyboard`.
  LineEditor(Screen& screen, ScreenSink& sink, Keyboard& keyboard)
      : screen_(screen), sink_(sink), keyboard_(keyboard) {}

  /// Edits until Enter and returns the line; throws RunEnded on a break or
  /// at the end of the input.
  std::string run();

 private:
  struct Cell {
    int row;
    int column;
  };

  int width() const { return screen_.width(); }
  /// The cell of an edit position, counted from the start cell; its row is
  /// below 1 when a tiny screen has scrolled it away.
  Cell cellOf(std::size_t position) const;
  /// What belongs in the cell of a position: its character, or a blank.
  std::uint8_t shownAt(std::size_t position) const {
    return position < line_.size() ? static_cast<std::uint8_t>(line_[position]) : ' ';
  }
  /// Puts the cursor where writing the cell of `position` by the character
  /// rule puts the character in that cell: after a full row, at the pending
  /// wrap of the row above, so that the line end scrolls when it must.
  void moveToWrite(std::size_t position);
  /// Moves the start cell up by the scrolls since the last call.
  void followScrolls();
  /// Writes the cells of positions from..to-1 again by the character rule,
  /// blanks past the line's end; cells scrolled off the top are skipped.
  void writeCells(std::size_t from, std::size_t to);
  /// Puts the cursor on the cell of the edit position, never leaving a wrap
  /// pending.
  void restCursor();

  /// Changes the line, the edit position and insert mode as the key says.
  void handle(const Key& key);
  /// A character key: overtypes, appends or inserts; false (and a beep) when
  /// the line would grow beyond kMaxLine characters.
  bool putCharacter(std::uint8_t code);
  /// Writes "*Break*" after the typed text and ends the run.
  [[noreturn]] void breakLine();

  Screen& screen_;
  ScreenSink& sink_;
  Keyboard& keyboard_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  int startRow_ = 1;
  int startColumn_ = 1;
  long scrollsSeen_ = 0;
};

}  // namespace tilkicano

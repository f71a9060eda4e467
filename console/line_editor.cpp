// The line editor: one line of up to 255 characters typed and edited at the
// cursor, shown from its start cell on with the console's own wrap and scroll
// rules, handed over whole when Enter is pressed.
#include <algorithm>
#include <cstddef>
#include <string>

#include "console/console.h"

namespace tilkicano {

namespace {

constexpr std::size_t kMaxLine = 255;

/// A code that a character key may put into the line: 0x20..0xFF except
/// 0xFD, and the control codes that are shown as their glyphs.
bool isLineCharacter(std::uint8_t code) {
  if (code >= 0x20) return code != 0xFD;
  switch (code) {
    case 0x01: case 0x04: case 0x0F: case 0x10: case 0x11: case 0x13:
    case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
      return true;
    default:
      return false;
  }
}

/// Digits and ASCII letters; everything else, Turkish letters too, separates
/// words.
bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

/// One call of editLine: the line, the edit position, insert mode and the
/// start cell, which moves up whenever the text window scrolls. Every key is
/// handled, the changed cells written again, the cursor put on the cell of
/// the edit position, and the whole handed to the sink in one flush.
class LineEditor {
 public:
  explicit LineEditor(Console& console) : console_(console) {}

  /// Edits until Enter and returns the line; throws RunEnded on a break or
  /// at the end of the input.
  std::string run();

 private:
  struct Cell {
    int row;
    int column;
  };

  /// The console's screen model.
  const Screen& screen() const { return console_.screen_; }
  /// The screen's width W.
  int width() const { return console_.screen_.width(); }

  /// The cell of an edit position, counted from the start cell; its row is
  /// below 1 when a tiny screen has scrolled it away.
  Cell cellOf(std::size_t position) const;
  /// What belongs in the cell of a position: its character, or a blank.
  std::uint8_t shownAt(std::size_t position) const {
    return position < line_.size() ? static_cast<std::uint8_t>(line_[position]) : ' ';
  }
  /// Puts the cursor on a cell, kept inside the screen.
  void placeCursor(int row, int column);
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
  /// the line would grow beyond 255 characters.
  bool putCharacter(std::uint8_t code);
  /// Writes "*Break*" after the typed text and ends the run.
  [[noreturn]] void breakLine();

  Console& console_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  int startRow_ = 1;
  int startColumn_ = 1;
  long scrollsSeen_ = 0;
};

LineEditor::Cell LineEditor::cellOf(std::size_t position) const {
  const long w = width();
  const long index = (startRow_ - 1L) * w + (startColumn_ - 1L) + static_cast<long>(position);
  long row = index / w;
  long column = index % w;
  if (column < 0) {  // floor division for cells above the screen
    column += w;
    --row;
  }
  return Cell{static_cast<int>(row + 1), static_cast<int>(column + 1)};
}

void LineEditor::placeCursor(int row, int column) {
  // Column W + 1 is a wrap pending; nothing goes to the sink yet.
  console_.screen_.row_ = std::clamp(row, 1, screen().height());
  console_.screen_.column_ = std::clamp(column, 1, width() + 1);
}

void LineEditor::moveToWrite(std::size_t position) {
  const Cell cell = cellOf(position);
  if (position > 0 && cell.column == 1) {
    const Cell before = cellOf(position - 1);
    if (before.row >= 1) {
      placeCursor(before.row, width() + 1);
      return;
    }
  }
  placeCursor(cell.row, cell.column);
}

void LineEditor::followScrolls() {
  const long scrolls = console_.scrollCount();
  startRow_ -= static_cast<int>(scrolls - scrollsSeen_);
  scrollsSeen_ = scrolls;
}

void LineEditor::writeCells(std::size_t from, std::size_t to) {
  bool started = false;
  for (std::size_t position = from; position < to; ++position) {
    if (!started) {
      if (cellOf(position).row < 1) continue;  // scrolled off a tiny screen
      moveToWrite(position);
      started = true;
    }
    console_.putChar(shownAt(position));
  }
  followScrolls();
}

void LineEditor::restCursor() {
  Cell cell = cellOf(position_);
  if (position_ > 0 && cell.column == 1 && cell.row >= 1) {
    // Never rest with a wrap pending: enter the row after the full one,
    // writing what belongs in its first cell, scrolling when needed.
    moveToWrite(position_);
    console_.putChar(shownAt(position_));
    followScrolls();
    cell = cellOf(position_);
  }
  placeCursor(cell.row, cell.column);
}

bool LineEditor::putCharacter(std::uint8_t code) {
  if (insert_ || position_ == line_.size()) {
    if (line_.size() >= kMaxLine) {
      console_.beep();
      return false;
    }
    line_.insert(position_, 1, static_cast<char>(code));
  } else {
    line_[position_] = static_cast<char>(code);
  }
  ++position_;
  return true;
}

void LineEditor::handle(const Key& key) {
  switch (key.kind) {
    case KeyKind::Character:
      if (isLineCharacter(key.code)) putCharacter(key.code);
      break;
    case KeyKind::Backspace:
      if (position_ > 0) {
        line_.erase(--position_, 1);
      } else if (!line_.empty()) {
        line_.erase(0, 1);  // at the start it deletes the character under the cursor
      }
      break;
    case KeyKind::Delete:
      if (position_ < line_.size()) line_.erase(position_, 1);
      break;
    case KeyKind::Tab:
      // Blanks up to the next multiple of 8, each as a character key would
      // put it: every blank past the limit is refused with its own beep.
      for (std::size_t n = 8 - position_ % 8; n > 0; --n) putCharacter(' ');
      break;
    case KeyKind::Insert:
      insert_ = !insert_;
      break;
    case KeyKind::Beep:
      console_.beep();
      break;
    case KeyKind::Left:
      insert_ = false;
      if (position_ > 0) --position_;
      break;
    case KeyKind::Right:
      insert_ = false;
      if (position_ < line_.size()) {
        ++position_;
      } else {
        putCharacter(' ');  // at the end it appends a blank
      }
      break;
    case KeyKind::Home:
      insert_ = false;
      position_ = 0;
      break;
    case KeyKind::End:
      insert_ = false;
      position_ = line_.size();
      break;
    case KeyKind::WordLeft:
      insert_ = false;
      while (position_ > 0 && !isWordCharacter(line_[position_ - 1])) --position_;
      while (position_ > 0 && isWordCharacter(line_[position_ - 1])) --position_;
      break;
    case KeyKind::WordRight:
      insert_ = false;
      while (position_ < line_.size() && isWordCharacter(line_[position_])) ++position_;
      while (position_ < line_.size() && !isWordCharacter(line_[position_])) ++position_;
      break;
    case KeyKind::DeleteToEnd:
      insert_ = false;
      line_.resize(position_);
      break;
    case KeyKind::Escape:
      insert_ = false;
      line_.clear();
      position_ = 0;
      break;
    case KeyKind::Nothing:
      insert_ = false;
      break;
    case KeyKind::Enter:
    case KeyKind::Break:
    case KeyKind::Legend:  // no legend is shown: nothing is ever assigned to the keys
    case KeyKind::Ignored:
      break;
  }
}

void LineEditor::breakLine() {
  insert_ = false;
  position_ = line_.size();
  moveToWrite(position_);
  console_.putText("*Break*");
  console_.flush();
  throw RunEnded();
}

std::string LineEditor::run() {
  if (screen().wrapPending()) {
    // The prompt filled its row: enter the next one with a blank at column 1
    // and step back onto it.
    console_.putChar(' ');
    placeCursor(screen().row(), 1);
  }
  startRow_ = screen().row();
  startColumn_ = screen().column();
  scrollsSeen_ = console_.scrollCount();

  for (;;) {
    // Show the line and the cursor before waiting for a key. Keys already
    // read (a paste, type-ahead) are handled first, and the screen is shown
    // once they are done: the same picture in one write instead of one a key.
    if (!console_.keyboard_.keyReady()) {
      console_.setCursorVisible(true, insert_ ? CursorShape::Block : CursorShape::Underline);
      console_.flush();
    }
    const std::optional<Key> key = console_.nextKey();
    console_.setCursorVisible(false);
    if (!key) {
      console_.flush();
      throw RunEnded();
    }
    if (key->kind == KeyKind::Enter) {
      insert_ = false;
      console_.flush();
      return line_;
    }
    if (key->kind == KeyKind::Break) breakLine();

    const std::string before = line_;
    handle(*key);
    const std::size_t end = std::max(before.size(), line_.size());
    const std::size_t changed = static_cast<std::size_t>(
        std::mismatch(before.begin(), before.end(), line_.begin(), line_.end()).first - before.begin());
    if (changed < end) writeCells(changed, end);
    restCursor();
  }
}

std::string Console::editLine() {
  LineEditor editor(*this);
  return editor.run();
}

}  // namespace tilkicano

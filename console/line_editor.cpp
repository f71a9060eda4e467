// The line editor: one line of up to 255 characters typed and edited at the
// cursor, shown from its start cell on with the screen's own wrap and scroll
// rules, handed over whole when Enter is pressed.
#include "console/line_editor.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/english_texts.h"

namespace tilkicano {

namespace {

/// Digits and ASCII letters; everything else, Turkish letters too, separates
/// words.
bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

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

void LineEditor::moveToWrite(std::size_t position) {
  const Cell cell = cellOf(position);
  if (position > 0 && cell.column == 1) {
    const Cell before = cellOf(position - 1);
    if (before.row >= 1) {
      screen_.placeCursor(before.row, width() + 1);
      return;
    }
  }
  screen_.placeCursor(cell.row, cell.column);
}

void LineEditor::followScrolls() {
  const long scrolls = screen_.scrolls();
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
    screen_.put(shownAt(position));
  }
  followScrolls();
}

void LineEditor::restCursor() {
  Cell cell = cellOf(position_);
  if (position_ > 0 && cell.column == 1 && cell.row >= 1) {
    // Never rest with a wrap pending: enter the row after the full one,
    // writing what belongs in its first cell, scrolling when needed.
    moveToWrite(position_);
    screen_.put(shownAt(position_));
    followScrolls();
    cell = cellOf(position_);
  }
  screen_.placeCursor(cell.row, cell.column);
}

bool LineEditor::putCharacter(std::uint8_t code) {
  if (insert_ || position_ == line_.size()) {
    if (line_.size() >= kMaxLine) {
      sink_.bell();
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
    case KeyKind::Insert: insert_ = !insert_; break;
    case KeyKind::Beep: sink_.bell(); break;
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
    case KeyKind::EndInsert: insert_ = false; break;
    case KeyKind::Enter:
    case KeyKind::Break:
    case KeyKind::Legend:  // no legend is shown: nothing is ever assigned to the keys
    case KeyKind::Ignored: break;
  }
}

void LineEditor::breakLine() {
  insert_ = false;
  position_ = line_.size();
  moveToWrite(position_);
  screen_.putText(kBreakMark);
  sink_.present(screen_);
  throw RunEnded();
}

std::string LineEditor::run() {
  if (screen_.wrapPending()) {
    // The prompt filled its row: enter the next one with a blank at column 1
    // and step back onto it.
    screen_.put(' ');
    screen_.placeCursor(screen_.row(), 1);
  }
  startRow_ = screen_.row();
  startColumn_ = screen_.column();
  scrollsSeen_ = screen_.scrolls();

  for (;;) {
    // Show the line and the cursor before waiting for a key. Keys already
    // read (a paste, type-ahead) are handled first, and the screen is shown
    // once they are done: the same picture in one write instead of one a key.
    if (!keyboard_.keyReady()) {
      screen_.setCursor(true, insert_ ? CursorShape::Block : CursorShape::Underline);
      sink_.present(screen_);
    }
    const std::optional<Key> key = keyboard_.readKey();
    screen_.setCursor(false);
    if (!key) {
      sink_.present(screen_);
      throw RunEnded();
    }
    if (key->kind == KeyKind::Enter) {
      insert_ = false;
      sink_.present(screen_);
      return line_;
    }
    if (key->kind == KeyKind::Break) breakLine();

    const std::string before = line_;
    handle(*key);
    const std::size_t end = std::max(before.size(), line_.size());
    const std::size_t changed = static_cast<std::size_t>(
        std::mismatch(before.begin(), before.end(), line_.begin(), line_.end()).first -
        before.begin());
    if (changed < end) writeCells(changed, end);
    restCursor();
  }
}

}  // namespace tilkicano

// Sends the console's screen to a terminal: only the cells that differ from
// the shadow of what the terminal shows, with the cheapest cursor moves, the
// scrolls of the text window as line feeds on its bottom row, and the cursor
// shown only while the console shows it. Each present() is one write.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <cstring>

namespace tilkicano {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// CSI n X, with n left out when it is 1.
void appendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out.push_back(final);
}

std::string cup(int row, int column) {
  std::string s = "\x1b[";  // CUP: absolute move, clears a pending wrap
  if (row != 1 || column != 1) appendNumber(s, row);
  if (column != 1) {
    s.push_back(';');
    appendNumber(s, column);
  }
  s.push_back('H');
  return s;
}

/// OSC 12 with the light grey of the text, ended by ST (ESC \\), the
/// standard terminator.
constexpr const char* kCursorColour = "\x1b]12;rgb:aa/aa/aa\x1b\\";

/// The bytes that give the cursor a shape while the program waits for a key.
const char* cursorShapeBytes(CursorShape shape, bool linuxConsole) {
  const bool block = shape == CursorShape::Block;
  if (linuxConsole) return block ? "\x1b[?4c" : "\x1b[?2c";  // lower half / underline
  return block ? "\x1b[2 q" : "\x1b[4 q";                    // DECSCUSR steady block / underline
}

}  // namespace

TerminalRenderer::TerminalRenderer(ByteWriter& out, int width, int height)
    : TerminalRenderer(out, width, height, Options{}) {}

TerminalRenderer::TerminalRenderer(ByteWriter& out, int width, int height, Options options)
    : out_(out),
      width_(width),
      height_(height),
      options_(options),
      shadow_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ' ') {
  restore_ = restoreSequenceFor(options_);
}

std::string TerminalRenderer::restoreSequenceFor(const Options& options) {
  std::string restore;
  // OSC 112: the terminal's own cursor colour back. First, so that the modes
  // below stay the last bytes. Ended by BEL: a terminal that does not know
  // OSC 112 may print the backslash of an ST after it (rxvt-unicode 9.30
  // does). The Linux console prints an OSC it does not know as text, and has
  // a cursor of the cell's colour anyway. Without colour the cursor's colour
  // was never changed, so none is given back either.
  if (options.colour && !options.linuxConsole) restore += "\x1b]112\x07";
  // clang-format off
  restore += "\x1b" "7";   // DECSC: keep the cursor where the output left it
  restore += "\x1b[r";     // DECSTBM reset: the whole screen scrolls again (homes)
  restore += "\x1b" "8";   // DECRC: the cursor back where it was
  restore += "\x1b[0m";    // SGR reset, after DECRC, which restores attributes
  restore += "\x1b[?25h";  // DECTCEM: cursor shown
  // clang-format on
  // The terminal's default cursor shape.
  restore += options.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
  return restore;
}

std::uint8_t TerminalRenderer::shadowAt(int row, int column) const {
  return shadow_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
}

void TerminalRenderer::start() {
  if (options_.colour) buffer_ += "\x1b[0;37;40m";  // SGR: light grey on black
  // OSC 12: the cursor in the light grey of the text. A terminal that draws
  // its cursor in its own default foreground (black, in the usual black on
  // white setup) would hide it on the black cells otherwise.
  if (sendsCursorColour()) buffer_ += kCursorColour;
  buffer_ += "\x1b[?25l";  // DECTCEM: cursor hidden
  if (height_ >= 3) {
    // DECSTBM: rows 1..H-1 scroll, the last row stays; this homes the cursor.
    buffer_ += "\x1b[1;";
    appendNumber(buffer_, height_ - 1);
    buffer_ += "r";
  }
  buffer_ += "\x1b[H";   // CUP home, whatever DECSTBM did
  buffer_ += "\x1b[2J";  // ED: the whole screen blank in the colours above
  std::fill(shadow_.begin(), shadow_.end(), ' ');
  termRow_ = 1;
  termColumn_ = 1;
  termCursorVisible_ = false;
  shapeSent_ = false;
  started_ = true;
}

void TerminalRenderer::hideCursor() {
  if (!termCursorVisible_) return;
  buffer_ += "\x1b[?25l";  // DECTCEM: hide while cells change
  termCursorVisible_ = false;
}

// Appends the cheapest bytes that bring the terminal's cursor to (row,
// column). Line feeds are used only above the window's bottom row (there
// they would scroll), reverse index only below row 1.
void TerminalRenderer::moveTo(int row, int column) {
  const bool known = termRow_ >= 1 && termColumn_ >= 1;
  const bool pending = known && termColumn_ > width_;
  if (known && !pending && termRow_ == row && termColumn_ == column) return;

  std::string best = cup(row, column);
  if (known) {
    // Vertical part first; line feed and reverse index keep the column.
    std::string vertical;
    int columnAfter = termColumn_;
    if (pending) {
      vertical = "\r";  // CR: column 1, clears the pending wrap
      columnAfter = 1;
    }
    const int dr = row - termRow_;
    if (dr > 0) {
      if (termRow_ + dr <= height_ - 1 && dr <= 3) {
        vertical.append(static_cast<std::size_t>(dr), '\n');
      } else {
        appendCsi(vertical, dr, 'B');  // CUD: down, never scrolls
      }
    } else if (dr < 0) {
      if (-dr <= 2) {
        for (int i = 0; i < -dr; ++i) vertical += "\x1bM";  // RI: up one row
      } else {
        appendCsi(vertical, -dr, 'A');  // CUU
      }
    }
    // Horizontal part.
    std::string horizontal;
    if (column == columnAfter) {
      // already there
    } else if (column == 1) {
      horizontal = "\r";
    } else if (column > columnAfter) {
      // Rewrite the cells in between when that is cheaper than CUF; their
      // shadow is what the terminal shows, so nothing visible changes.
      std::string rewrite;
      bool rewriteOk = true;
      for (int c = columnAfter; c < column && rewriteOk; ++c) {
        appendUtf8(rewrite, glyphOf(shadowAt(row, c)));
        if (rewrite.size() > 8) rewriteOk = false;
      }
      std::string forward;
      appendCsi(forward, column - columnAfter, 'C');  // CUF
      horizontal = (rewriteOk && rewrite.size() <= forward.size()) ? rewrite : forward;
    } else {
      std::string back;
      appendCsi(back, columnAfter - column, 'D');  // CUB
      std::string fromStart = "\r";
      if (column > 1) appendCsi(fromStart, column - 1, 'C');
      horizontal = back.size() <= fromStart.size() ? back : fromStart;
    }
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  }
  buffer_ += best;
  termRow_ = row;
  termColumn_ = column;
}

void TerminalRenderer::emitCell(int row, int column, std::uint8_t code) {
  hideCursor();
  moveTo(row, column);
  appendUtf8(buffer_, glyphOf(code));
  shadow_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))] = code;
  termColumn_ = column + 1;  // past the last column: the terminal's pending wrap
}

void TerminalRenderer::emitDiff(const Screen& screen) {
  if (!started_) start();
  const int rows = std::min(height_, screen.height());
  const int columns = std::min(width_, screen.width());
  for (int row = 1; row <= rows; ++row) {
    const std::uint8_t* shadowRow = &shadow_[static_cast<std::size_t>((row - 1) * width_)];
    const std::uint8_t* modelRow = screen.rowData(row);
    if (std::memcmp(shadowRow, modelRow, static_cast<std::size_t>(columns)) == 0) continue;
    for (int column = 1; column <= columns; ++column) {
      const std::uint8_t code = modelRow[column - 1];
      if (code != shadowRow[column - 1]) emitCell(row, column, code);
    }
  }
}

void TerminalRenderer::beforeScroll(const Screen& screen) {
  // What was written on the bottom row reaches the terminal before it moves.
  emitDiff(screen);
  hideCursor();
  const int bottom = height_ - 1;
  if (bottom < 1) return;
  if (termRow_ != bottom || termColumn_ < 1 || termColumn_ > width_) {
    if (termRow_ == bottom && termColumn_ > width_) {
      buffer_ += "\r";  // leave the pending wrap without leaving the row
      termColumn_ = 1;
    } else {
      moveTo(bottom, termRow_ == bottom ? termColumn_ : 1);
    }
  }
  buffer_ += "\n";  // LF on the bottom margin: rows 1..H-1 scroll up, row H stays
  scrollRowsUp(shadow_, width_, bottom);
}

void TerminalRenderer::emitCursor(const Screen& screen) {
  lastCursorVisible_ = screen.cursorVisible();
  lastCursorRow_ = std::clamp(screen.row(), 1, height_);
  lastCursorColumn_ = std::clamp(screen.column(), 1, width_);
  lastShape_ = screen.cursorShape();
  if (!screen.cursorVisible()) {
    hideCursor();
    return;
  }
  moveTo(lastCursorRow_, lastCursorColumn_);
  if (!shapeSent_ || termShape_ != lastShape_) {
    buffer_ += cursorShapeBytes(lastShape_, options_.linuxConsole);
    termShape_ = lastShape_;
    shapeSent_ = true;
  }
  if (!termCursorVisible_) {
    buffer_ += "\x1b[?25h";  // DECTCEM: show while waiting for a key
    termCursorVisible_ = true;
  }
}

void TerminalRenderer::present(const Screen& screen) {
  emitDiff(screen);
  emitCursor(screen);
  send();
}

void TerminalRenderer::bell() {
  // BEL, once a frame: a burst of refused keys sounds one beep.
  if (!bellPending_) buffer_ += "\x07";
  bellPending_ = true;
}

void TerminalRenderer::repaint() {
  // Whatever the terminal shows now is unknown: take it over again and draw
  // the shadow, which holds what it showed before.
  std::vector<std::uint8_t> kept = shadow_;
  buffer_.clear();
  bellPending_ = false;
  start();
  for (int row = 1; row <= height_; ++row) {
    for (int column = 1; column <= width_; ++column) {
      const std::uint8_t code = kept[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
      if (code != ' ') emitCell(row, column, code);
    }
  }
  if (lastCursorVisible_) {
    moveTo(lastCursorRow_, lastCursorColumn_);
    buffer_ += cursorShapeBytes(lastShape_, options_.linuxConsole);
    buffer_ += "\x1b[?25h";  // DECTCEM: shown
    termCursorVisible_ = true;
    termShape_ = lastShape_;
    shapeSent_ = true;
  }
  send();
}

void TerminalRenderer::finish(const Screen& screen) {
  emitDiff(screen);
  hideCursor();
  // The cursor where the last output left it; a pending wrap stays in the
  // last column of its row.
  moveTo(std::clamp(screen.row(), 1, height_), std::clamp(screen.column(), 1, width_));
  buffer_ += restore_;
  send();
}

void TerminalRenderer::send() {
  if (buffer_.empty()) return;
  bellPending_ = false;
  out_.write(buffer_);
  bytesWritten_ += static_cast<long>(buffer_.size());
  ++writes_;
  buffer_.clear();
}

}  // namespace tilkicano

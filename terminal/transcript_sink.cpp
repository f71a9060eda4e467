// The transcript: rows printed once they can no longer change.
#include "terminal/transcript_sink.h"

#include <algorithm>

namespace tilkicano {

namespace {

// The last column of the row that is not blank; 0 for an empty row.
int lastUsedColumn(const Screen& screen, int row) {
  for (int column = screen.width(); column >= 1; --column) {
    if (!screen.blankAt(row, column)) return column;
  }
  return 0;
}

// The UTF-8 of the cells first..last of a row, each code as its glyph.
void appendCells(std::string& out, const Screen& screen, int row, int first, int last) {
  std::string codes;
  for (int column = first; column <= last; ++column) {
    codes.push_back(static_cast<char>(screen.cell(row, column)));
  }
  out += fromCp857(codes);
}

}  // namespace

void TranscriptSink::printRowRest(const Screen& screen, int row) {
  const int first = row == openRow_ ? openColumn_ : 1;
  appendCells(buffer_, screen, row, first, lastUsedColumn(screen, row));
  buffer_.push_back('\n');
}

void TranscriptSink::printUpTo(const Screen& screen, int row, int column, bool withBlanks) {
  if (row < openRow_) return;
  for (int r = openRow_; r < row; ++r) printRowRest(screen, r);
  if (row > openRow_) {
    openRow_ = row;
    openColumn_ = 1;
  }
  // The cells of the open row before `column`, trailing blanks held back:
  // they are printed only if something follows them.
  int last = column - 1;
  while (!withBlanks && last >= openColumn_ && screen.blankAt(row, last)) --last;
  if (last >= openColumn_) {
    appendCells(buffer_, screen, row, openColumn_, last);
    openColumn_ = last + 1;
  }
}

bool TranscriptSink::atAnswerStart(const Screen& screen) {
  // The line editor shows the cursor first on the answer's start cell, with
  // nothing typed yet: that cell, the rest of its row and every row below
  // are blank.
  const int row = screen.row();
  for (int c = screen.column(); c <= screen.width(); ++c) {
    if (!screen.blankAt(row, c)) return false;
  }
  for (int r = row + 1; r <= screen.height(); ++r) {
    if (lastUsedColumn(screen, r) != 0) return false;
  }
  return true;
}

void TranscriptSink::beforeScroll(const Screen& screen) {
  // Row 1 is about to go: whatever it shows now is final. An echoed answer
  // stands on the terminal already.
  if (openRow_ == 1 && answering_) {
    openColumn_ = 1;
  } else if (openRow_ == 1) {
    printRowRest(screen, 1);
    openColumn_ = 1;
  } else {
    --openRow_;
  }
}

void TranscriptSink::present(const Screen& screen) {
  const bool visible = screen.cursorVisible();
  if (visible && !cursorWasVisible_ && atAnswerStart(screen)) {
    printUpTo(screen, screen.row(), screen.column(), options_.answersEchoed);
    answering_ = options_.answersEchoed;
  } else if (!visible && answering_) {
    // The answer has been handed over; the terminal shows it as typed.
    answering_ = false;
    switch (handover_) {
      case Handover::Enter:
        openRow_ = screen.row() + 1;
        openColumn_ = 1;
        break;
      case Handover::End:
        openRow_ = screen.row();
        openColumn_ = screen.column();
        break;
      case Handover::Break: break;  // the mark stands where the answer began
    }
    handover_ = Handover::Enter;
  }
  cursorWasVisible_ = visible;
  send();
}

void TranscriptSink::waitBegins(const Screen& screen) {
  if (answering_) return;  // no wait comes while an answer is typed
  printUpTo(screen, screen.row(), 1);
  send();
}

void TranscriptSink::finish(const Screen& screen) {
  const bool rowStarted = screen.column() > 1;
  int last = rowStarted ? screen.row() : screen.row() - 1;
  for (int row = screen.height(); row > last; --row) {
    if (lastUsedColumn(screen, row) != 0) {
      last = row;
      break;
    }
  }
  if (openColumn_ > 1) last = std::max(last, openRow_);
  for (int row = openRow_; row <= last; ++row) printRowRest(screen, row);
  openRow_ = std::max(openRow_, last + 1);
  openColumn_ = 1;
  send();
}

void TranscriptSink::send() {
  if (buffer_.empty()) return;
  out_.write(buffer_);
  buffer_.clear();
}

std::optional<Key> HandoverKeyboard::readKey() {
  std::optional<Key> key = keys_.readKey();
  if (!key) {
    transcript_.answerHandedOver(TranscriptSink::Handover::End);
  } else if (key->kind == KeyKind::Enter) {
    transcript_.answerHandedOver(TranscriptSink::Handover::Enter);
  } else if (key->kind == KeyKind::Break) {
    transcript_.answerHandedOver(TranscriptSink::Handover::Break);
  }
  return key;
}

}  // namespace tilkicano

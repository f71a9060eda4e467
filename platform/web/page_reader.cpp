// The page's log and answer field: the transcript's text and the answer's
// text and cursor, handed to the page's script (screen_reader.js).
#include "platform/web/page_reader.h"

#include <emscripten.h>

#include <algorithm>
#include <utility>

namespace tilkicano {
namespace {

// clang-format off
// The transcript's next text (UTF-8) for the page's log.
EM_JS(void, pageLog, (const char* text, int length), {
  Module.tilkicanoLog(UTF8ToString(text, length));
});

// The program's English lines, one a line, and the mark of a break.
EM_JS(void, pageEnglish, (const char* lines, int length, const char* mark, int markLength), {
  Module.tilkicanoEnglish(UTF8ToString(lines, length).split("\n"), UTF8ToString(mark, markLength));
});

// The answer being typed (UTF-8) and the cursor's place in it, in characters.
EM_JS(void, pageAnswer, (const char* text, int length, int caret), {
  Module.tilkicanoAnswer(UTF8ToString(text, length), caret);
});
// clang-format on

bool rowIsBlank(const Screen& screen, int row) {
  for (int column = 1; column <= screen.width(); ++column) {
    if (!screen.blankAt(row, column)) return false;
  }
  return true;
}

}  // namespace

void tellEnglishTexts() {
  std::string lines;
  for (const std::string_view line : kEnglishLines) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  }
  pageEnglish(lines.data(), static_cast<int>(lines.size()), kBreakMark.data(),
              static_cast<int>(kBreakMark.size()));
}

void PageLogWriter::write(std::string_view bytes) {
  if (bytes.empty()) return;
  pageLog(bytes.data(), static_cast<int>(bytes.size()));
}

void WaitTellingWaiter::waitTicks(long ticks) {
  if (screen_ != nullptr) transcript_.waitBegins(*screen_);
  waits_.waitTicks(ticks);
}

void AnswerField::present(const Screen& screen) {
  const bool visible = screen.cursorVisible();
  if (!visible) {
    // The answer is handed over (or the run ends): the field empties.
    if (editing_) send({}, 0);
    editing_ = false;
    return;
  }
  if (!editing_) {
    // The editor shows its cursor first where the answer starts, unless
    // keys typed ahead were handled before: then the answer starts after
    // the prompt's "? " on the cursor's row.
    editing_ = true;
    startRow_ = screen.row();
    startColumn_ = screen.column();
    for (int column = screen.column() - 1; column >= 2; --column) {
      if (screen.cell(startRow_, column) == ' ' && screen.cell(startRow_, column - 1) == '?') {
        startColumn_ = column + 1;
        break;
      }
    }
    if (startColumn_ > screen.column()) startColumn_ = screen.column();
  }
  // The answer's cells: from its start to the last one not blank, over the
  // rows it wraps onto, down to the first blank row below the cursor's.
  std::string codes;
  int caret = 0;
  for (int row = startRow_; row <= screen.height(); ++row) {
    if (row > screen.row() && rowIsBlank(screen, row)) break;
    for (int column = row == startRow_ ? startColumn_ : 1; column <= screen.width(); ++column) {
      if (row == screen.row() && column == screen.column()) caret = static_cast<int>(codes.size());
      codes.push_back(static_cast<char>(screen.cell(row, column)));
    }
  }
  if (startRow_ > screen.row()) caret = 0;
  while (!codes.empty() && isBlankCell(static_cast<std::uint8_t>(codes.back()))) codes.pop_back();
  for (char& code : codes) {
    if (code == 0) code = ' ';
  }
  caret = std::min(caret, static_cast<int>(codes.size()));
  send(fromCp857(codes), caret);
}

void AnswerField::beforeScroll(const Screen&) {
  if (!editing_) return;
  if (startRow_ > 1) {
    --startRow_;
  } else {
    startColumn_ = 1;  // its first row is gone: the rest is what can be had
  }
}

void AnswerField::send(std::string text, int caret) {
  if (text == sent_ && caret == sentCaret_) return;
  sent_ = std::move(text);
  sentCaret_ = caret;
  pageAnswer(sent_.data(), static_cast<int>(sent_.size()), caret);
}

}  // namespace tilkicano

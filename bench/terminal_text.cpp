#include "bench/terminal_text.h"

namespace tilkicano::bench {

void TerminalText::feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Text:
        if (byte == 0x1B) {
          state_ = State::Escape;
        } else if (byte == '\n') {
          transcript_ += '\n';
        } else if (byte >= 0x20 && byte != 0x7F) {
          // Glyphs, UTF-8 continuation bytes included; CR and BEL show nothing.
          transcript_ += c;
        }
        break;
      case State::Escape:
        if (byte == '[') {
          state_ = State::Csi;
          parameters_.clear();
        } else {
          state_ = State::Text;  // ESC 7, ESC 8, ESC M: two bytes
        }
        break;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          endSequence(c);
          state_ = State::Text;
        } else {
          parameters_ += c;
        }
        break;
    }
  }
}

void TerminalText::endSequence(char final) {
  if (parameters_ == "?25" && final == 'h') {  // DECTCEM show
    cursorShown_ = true;
    ++shows_;
  } else if (parameters_ == "?25" && final == 'l') {  // DECTCEM hide
    cursorShown_ = false;
  } else if (parameters_.empty() && final == 'r') {  // DECSTBM reset: the end
    handedBack_ = true;
  }
}

}  // namespace tilkicano::bench

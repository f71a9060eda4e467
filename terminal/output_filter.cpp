// The filter of a recording's output: a small parser of the terminal's
// escape sequences that keeps only the renderer's own.
#include "terminal/output_filter.h"

#include "terminal/utf8_sequence.h"

namespace tilkicano {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kDel = 0x7F;
constexpr std::string_view kCursorColour = "\x1b]12;rgb:aa/aa/aa\x1b\\";
constexpr std::string_view kCursorColourBack = "\x1b]112\x07";

// A number as the renderer writes one: 1 to 4 digits, no leading zero.
bool number(std::string_view text) {
  if (text.empty() || text.size() > 4 || text[0] == '0') return false;
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether "CSI body final" is one of the renderer's sequences.
bool rendererCsi(std::string_view body, char final) {
  const size_t semicolon = body.find(';');
  switch (final) {
    case 'm': return body == "0;37;40" || body == "0";
    case 'J': return body == "2";
    case 'r': return body.empty() || (body.substr(0, 2) == "1;" && number(body.substr(2)));
    case 'H':
      if (body.empty()) return true;
      if (semicolon == std::string_view::npos) return number(body);
      return number(body.substr(0, semicolon)) && number(body.substr(semicolon + 1));
    case 'A':
    case 'B':
    case 'C':
    case 'D': return body.empty() || number(body);
    case 'l':
    case 'h': return body == "?25";
    case 'q': return body == "0 " || body == "2 " || body == "4 ";
    case 'c': return body == "?0" || body == "?2" || body == "?4";
    default: return false;
  }
}

}  // namespace

void OutputFilter::endSequence(std::string& out, bool allowed) {
  if (allowed && !overlong_) out += held_;
  held_.clear();
  overlong_ = false;
  state_ = State::Text;
}

void OutputFilter::text(unsigned char byte, std::string& out) {
  if (byte == kEsc) {
    held_.assign(1, static_cast<char>(kEsc));
    overlong_ = false;
    state_ = State::Escape;
  } else if (byte == '\r' || byte == '\n' || byte == '\a' || (byte >= 0x20 && byte < kDel)) {
    out += static_cast<char>(byte);
  } else if (byte >= 0x80 && (need_ = utf8Length(byte)) > 0) {
    held_.assign(1, static_cast<char>(byte));
    state_ = State::Utf8;
  }
  // Any other control byte, DEL and a byte no character starts with: dropped.
}

void OutputFilter::feed(std::string_view bytes, std::string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    bool again = false;  // the byte is read once more, in the new state
    switch (state_) {
      case State::Text: text(byte, out); break;
      case State::Utf8: {
        const auto lead = static_cast<unsigned char>(held_[0]);
        if (!utf8Continues(lead, held_.size(), byte)) {
          held_.clear();  // a character that breaks off: dropped
          state_ = State::Text;
          again = true;
          break;
        }
        held_ += static_cast<char>(byte);
        if (held_.size() < need_) break;
        // U+0080 to U+009F are the C1 controls.
        const bool control = lead == 0xC2 && static_cast<unsigned char>(held_[1]) < 0xA0;
        endSequence(out, !control);
        break;
      }
      case State::Escape:
        if (byte == '[') {
          held_ += '[';
          state_ = State::Csi;
        } else if (byte == ']') {
          held_ += ']';
          osc_ = true;
          state_ = State::Osc;
        } else if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
          osc_ = false;  // DCS, SOS, PM, APC: dropped up to their end
          state_ = State::String;
        } else if (byte == '7' || byte == '8' || byte == 'M') {
          held_ += static_cast<char>(byte);
          endSequence(out, true);
        } else if (byte >= 0x20 && byte <= 0x2F) {
          state_ = State::EscapeTail;
        } else if (byte >= 0x30 && byte <= 0x7E) {
          endSequence(out, false);
        } else if (byte == kEsc || byte == kDel) {
          // a lone ESC before another, dropped; DEL is nothing inside a sequence
        } else if (byte == kCan || byte == kSub) {
          endSequence(out, false);
        } else {
          endSequence(out, false);
          again = true;
        }
        break;
      case State::EscapeTail:
        if (byte >= 0x30 && byte <= 0x7E) {
          endSequence(out, false);
        } else if (byte == kEsc) {
          held_.assign(1, static_cast<char>(kEsc));
          state_ = State::Escape;
        } else if (byte == kCan || byte == kSub || byte >= 0x80) {
          endSequence(out, false);
          again = byte >= 0x80;
        }
        break;
      case State::Csi:
        if (byte >= 0x20 && byte <= 0x7E) {
          if (held_.size() < kMaxSequence)
            held_ += static_cast<char>(byte);
          else
            overlong_ = true;
          if (byte >= 0x40) {
            const std::string_view body = std::string_view(held_).substr(2, held_.size() - 3);
            endSequence(out, rendererCsi(body, static_cast<char>(byte)));
          }
        } else if (byte == kEsc) {
          held_.assign(1, static_cast<char>(kEsc));
          overlong_ = false;
          state_ = State::Escape;
        } else if (byte == kCan || byte == kSub || byte >= 0x80) {
          endSequence(out, false);
          again = byte >= 0x80;
        }
        // Other control bytes inside a sequence: dropped, the sequence goes on.
        break;
      case State::Osc:
      case State::String:
        if (byte == '\a') {
          if (state_ == State::Osc) held_ += '\a';
          endSequence(out, state_ == State::Osc && held_ == kCursorColourBack);
        } else if (byte == kEsc) {
          state_ = State::StringEscape;
        } else if (byte == kCan || byte == kSub) {
          endSequence(out, false);
        } else if (state_ == State::Osc) {
          if (held_.size() < kMaxSequence)
            held_ += static_cast<char>(byte);
          else
            overlong_ = true;
        }
        break;
      case State::StringEscape:
        if (byte == '\\') {
          if (osc_) held_ += "\x1b\\";
          endSequence(out, osc_ && held_ == kCursorColour);
        } else {
          // ESC ended the string and begins a sequence of its own.
          held_.assign(1, static_cast<char>(kEsc));
          overlong_ = false;
          state_ = State::Escape;
          again = true;
        }
        break;
    }
    if (!again) ++i;
  }
}

}  // namespace tilkicano

// The filter of a recording's output for a watcher's terminal: it lets
// through the text and exactly the escape sequences that TerminalRenderer
// writes (the list in terminal_renderer.h), and drops every other control
// sequence and control byte whole. A recording is a file that someone else
// may have written; the sequences a terminal obeys (a title, the clipboard,
// a link, an answer typed on the watcher's input, bracketed paste, another
// cursor) never reach the watcher from it.
//
// What passes, each whole: printable ASCII, well-formed UTF-8 of printable
// characters (U+0080 to U+009F, the C1 controls, are dropped), CR, LF and
// BEL, and these sequences (N a number of 1 to 4 digits, no leading zero):
//   CSI 0;37;40 m   CSI 0 m   CSI 2 J   CSI r   CSI 1;N r
//   CSI H   CSI N H   CSI N;N H   CSI A/B/C/D   CSI N A/B/C/D
//   CSI ? 25 l   CSI ? 25 h   CSI 0/2/4 SP q   CSI ? 0/2/4 c
//   ESC M   ESC 7   ESC 8   OSC 12;rgb:aa/aa/aa ST   OSC 112 BEL
// Everything else is dropped: every other CSI, ESC sequence and OSC, every
// DCS, SOS, PM and APC string up to its end, a lone ESC, a sequence cut by
// CAN or SUB, any other C0 control, DEL, and bytes that are not UTF-8.
//
// The bytes may come in any pieces: a sequence or a character cut between
// two calls is kept (a few bytes at most) until it ends. Only whole pieces
// are let through, so the terminal is back at plain text after every call.
#pragma once

#include <string>
#include <string_view>

namespace tilkicano {

class OutputFilter {
 public:
  /// The bytes of `bytes` that pass, appended to `out`.
  void feed(std::string_view bytes, std::string& out);
  /// The same, as a new string.
  std::string take(std::string_view bytes) {
    std::string out;
    feed(bytes, out);
    return out;
  }

  /// The longest sequence kept while it is cut: longer ones are dropped
  /// whole, however long they go on.
  static constexpr std::size_t kMaxSequence = 32;

 private:
  enum class State { Text, Utf8, Escape, EscapeTail, Csi, Osc, String, StringEscape };
  void text(unsigned char byte, std::string& out);
  void endSequence(std::string& out, bool allowed);

  State state_ = State::Text;
  std::string held_;       // the sequence or character in progress
  std::size_t need_ = 0;   // of a UTF-8 character: the bytes it has in all
  bool overlong_ = false;  // the sequence in progress passed kMaxSequence
  bool osc_ = false;       // the string in progress is an OSC (kept to be checked)
};

}  // namespace tilkicano

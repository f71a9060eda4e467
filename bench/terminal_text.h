// Follows the bytes the program sends to its terminal just far enough to
// know what the persona said and whether the program waits for a key.
#pragma once

#include <string>
#include <string_view>

namespace tilkicano::bench {

/// Reads the program's output as a driver needs it: the glyphs in the order
/// they are written (UTF-8), escape sequences skipped, the cursor's
/// visibility followed, and the final hand-back of the terminal noticed.
/// Nothing is kept of where the glyphs stand.
class TerminalText {
 public:
  void feed(std::string_view bytes);

  /// The cursor is shown: the line editor waits for a key (the program
  /// shows it nowhere else).
  bool cursorShown() const { return cursorShown_; }
  /// How often the cursor has been shown so far.
  long shows() const { return shows_; }
  /// The scroll region was reset: the program gives the terminal back and
  /// ends; a shown cursor no longer means a key is awaited.
  bool handedBack() const { return handedBack_; }
  /// Everything said since the start, a line feed as '\n', for checking
  /// where a run ended.
  const std::string& transcript() const { return transcript_; }

 private:
  void endSequence(char final);

  enum class State { Text, Escape, Csi };
  State state_ = State::Text;
  std::string parameters_;
  std::string transcript_;
  bool cursorShown_ = false;
  long shows_ = 0;
  bool handedBack_ = false;
};

}  // namespace tilkicano::bench

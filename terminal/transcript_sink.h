// The console's screen as a plain text transcript, for output that is not a
// terminal: what a teletype would have printed of the conversation.
#pragma once

#include <string>

#include "console/console.h"
#include "terminal/byte_stream.h"

namespace tilkicano {

/// Prints each row of the screen once, in its final form, as UTF-8 followed
/// by a line end: no escape sequences, no control bytes but LF, trailing
/// blanks left out. A row is final when it scrolls off the top, or at the end
/// (finish()). When the line editor starts waiting for a key, everything
/// before the place where the answer goes is printed already (the prompt's
/// "?" included), so that a reader of a pipe sees the question.
class TranscriptSink : public ScreenSink {
 public:
  /// The transcript goes to `out`, one write per operation that prints.
  explicit TranscriptSink(ByteWriter& out) : out_(out) {}

  /// Prints row 1, which is about to scroll off, unless it is printed.
  void beforeScroll(const Screen& screen) override;
  /// Prints what stands before the answer when the line editor starts
  /// waiting; nothing otherwise.
  void present(const Screen& screen) override;
  /// A transcript has no bell.
  void bell() override {}
  /// The end of the run: prints the rows not printed yet, down to the row the
  /// cursor stands in (the row above it when the cursor waits at column 1).
  void finish(const Screen& screen);

 private:
  /// Prints the rest of every row above `row`, and the cells of `row` before
  /// `column` without their trailing blanks and without a line end.
  void printUpTo(const Screen& screen, int row, int column);
  void printRowRest(const Screen& screen, int row);
  /// True when nothing stands at or after the cursor: the line editor waits
  /// at the start of an answer.
  static bool atAnswerStart(const Screen& screen);
  void send();

  ByteWriter& out_;
  int openRow_ = 1;     // the rows above it are printed
  int openColumn_ = 1;  // on the open row, the cells before it are printed
  bool cursorWasVisible_ = false;
  std::string buffer_;
};

}  // namespace tilkicano

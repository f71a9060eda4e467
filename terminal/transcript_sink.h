// The console's screen as a plain text transcript, for output that is not a
// terminal: what a teletype would have printed of the conversation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "terminal/byte_transport.h"

namespace tilkicano {

/// Prints each row of the screen once, in its final form, as UTF-8 followed
/// by a line end: no escape sequences, no control bytes but LF, trailing
/// blanks left out. A row is final when it scrolls off the top, or at the end
/// (finish()). When the line editor starts waiting for a key, everything
/// before the place where the answer goes is printed already (the prompt's
/// "?" included), so that a reader of a pipe sees the question.
///
/// On a terminal that echoes and edits the answers itself and hands them over
/// a line at a time (a terminal that cannot move its cursor), the transcript
/// leaves out what that terminal has shown already: each answer as it was
/// typed, and the line end when Enter handed it over. The prompt's blank
/// before the answer is printed with the prompt, so that the typing stands
/// where the answer stands in the transcript.
class TranscriptSink : public ScreenSink {
 public:
  struct Options {
    /// The terminal has echoed each answer (see above).
    bool answersEchoed = false;
  };
  /// How the line editor got the end of an answer.
  enum class Handover : std::uint8_t {
    Enter,  // the answer and its line end stand on the terminal
    Break,  // the terminal threw the line away; the break mark follows
    End,    // the input ended; what was typed stands, without a line end
  };

  /// The transcript goes to `out`, one write per operation that prints.
  explicit TranscriptSink(ByteWriter& out) : out_(out) {}
  TranscriptSink(ByteWriter& out, Options options) : out_(out), options_(options) {}

  /// With echoed answers: how the answer being typed ends, told when the key
  /// that ends it is read (before the screen shows the end).
  void answerHandedOver(Handover how) { handover_ = how; }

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

  /// True when nothing stands at or after the cursor: the line editor waits
  /// at the start of an answer (once its cursor has just been shown).
  static bool atAnswerStart(const Screen& screen);

 private:
  /// Prints the rest of every row above `row`, and the cells of `row` before
  /// `column` without their trailing blanks and without a line end.
  void printUpTo(const Screen& screen, int row, int column, bool withBlanks = false);
  void printRowRest(const Screen& screen, int row);
  void send();

  ByteWriter& out_;
  Options options_;
  bool answering_ = false;  // an echoed answer is being typed
  Handover handover_ = Handover::Enter;
  int openRow_ = 1;     // the rows above it are printed
  int openColumn_ = 1;  // on the open row, the cells before it are printed
  bool cursorWasVisible_ = false;
  std::string buffer_;
};

/// A keyboard for a transcript with echoed answers: passes the keys on and
/// tells the transcript how each answer is handed over.
class HandoverKeyboard : public Keyboard {
 public:
  HandoverKeyboard(Keyboard& keys, TranscriptSink& transcript)
      : keys_(keys), transcript_(transcript) {}
  std::optional<Key> readKey() override;
  bool keyReady() const override { return keys_.keyReady(); }

 private:
  Keyboard& keys_;
  TranscriptSink& transcript_;
};

}  // namespace tilkicano

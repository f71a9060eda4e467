// The program's contact with a Linux terminal, or with the files and pipes
// that stand in for one: the standard input and output, the terminal's modes
// and size, and the environment's word on what kind of terminal it is.
//
// While the run lasts, a terminal on the input that can move its cursor is
// in raw mode (no echo, no line buffering, no signal keys, no flow control,
// no CR to LF mapping, no output processing), so that every key, Ctrl-C and
// Ctrl-Z included, arrives as bytes. A terminal that cannot move its cursor
// (TERM unset, empty or "dumb", or --plain) keeps its own modes: it echoes and edits the
// answers itself and hands them over a line at a time. The modes are given
// back by giveBack(), with TCSADRAIN.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/posix/process_signals.h"
#include "terminal/terminal.h"

namespace tilkicano {

/// A ByteWriter over write(2) on one file descriptor: each write() hands the
/// whole buffer to the kernel, looping over partial writes and EINTR, and
/// waiting for room when someone left the descriptor non-blocking. When the
/// output is gone (any other error), the rest is dropped silently.
class FdWriter : public ByteWriter {
 public:
  /// `checkpoint` runs in normal context each time write(2) was interrupted
  /// by a signal, before it is retried.
  explicit FdWriter(int fd, std::function<void()> checkpoint = {});
  void setCheckpoint(std::function<void()> checkpoint) { checkpoint_ = std::move(checkpoint); }
  /// Returns once every byte is with the kernel, or the output is gone.
  void write(std::string_view bytes) override;
  /// True once a write failed for good.
  bool broken() const { return broken_; }

 private:
  int fd_;
  std::function<void()> checkpoint_;
  bool broken_ = false;
};

/// The bytes of a file descriptor. A wait for them ends early when a noted
/// signal arrives (the signals stay blocked from the last look at their
/// flags until the wait begins, so none is missed).
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  /// `pending` says whether a noted signal waits to be acted on;
  /// `checkpoint` acts on the signals before each key and says whether one
  /// asks for a Break. Either may be empty.
  void setCheckpoint(std::function<bool()> pending, std::function<bool()> checkpoint) {
    pending_ = std::move(pending);
    checkpoint_ = std::move(checkpoint);
  }
  Got read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) override;
  long long monotonicMs() override;
  bool checkpoint() override;

 private:
  int fd_;
  std::function<bool()> pending_;
  std::function<bool()> checkpoint_;
};

/// Whether a terminal of this TERM can move its cursor: not when TERM is
/// unset, empty or "dumb".
bool cursorMoves(std::string_view term);

/// The standard input and output as the program's terminal, for the whole
/// run.
class PosixTerminal {
 public:
  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    /// TERM; empty when it is unset.
    std::string term;
    /// NO_COLOR is set and not empty: the screen keeps the terminal's own
    /// colours.
    bool noColour = false;
    /// Asked for by --plain: the terminal is taken for one that cannot move
    /// its cursor, whatever TERM says.
    bool plain = false;
    /// The standard descriptors, TERM and NO_COLOR from the environment.
    static Options fromEnvironment();
  };

  /// Takes the terminal: saves its modes and reads the size once. The modes
  /// change at takeBack(), which the screen calls once it can give them back.
  PosixTerminal();
  explicit PosixTerminal(Options options);
  /// Gives the modes back (giveBack()).
  ~PosixTerminal();
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  /// Whether the input, and the output, is a terminal (each on its own).
  bool inputIsTerminal() const { return inputIsTerminal_; }
  bool outputIsTerminal() const { return outputIsTerminal_; }
  /// The output is a terminal that can move its cursor: it gets the screen
  /// itself; anything else gets a plain transcript.
  bool drawsScreen() const { return drawsScreen_; }
  /// The input's keys come a line at a time: from a file or pipe, or from a
  /// terminal that edits its lines itself.
  bool linesAtATime() const { return !rawInput_; }
  /// The input is a terminal that echoes each line it hands over, and the
  /// output is that same terminal: the answers stand there already.
  bool echoesAnswers() const { return echoesAnswers_; }
  const Options& options() const { return options_; }
  /// The output terminal's size when the run started; 80 x 25 when the
  /// screen is not drawn or its size cannot be read or is zero.
  int width() const { return width_; }
  int height() const { return height_; }

  /// write(2) on the output.
  FdWriter& writer() { return writer_; }
  /// Keys from the input; a raw terminal's bytes as its keys, a line-mode
  /// terminal's, a file's or pipe's with LF and CR both ending the line.
  Keyboard& keyboard() { return keyboard_; }

  /// The byte source under the keyboard.
  FdByteSource& source() { return source_; }

  /// The modes that the run changed and giveBack() puts back; empty when it
  /// changes none.
  std::span<const SavedModes> changedModes() const {
    return {saved_, static_cast<std::size_t>(changedCount_)};
  }
  /// The modes of the run: where the terminal can move its cursor, the input
  /// in raw mode (TCSANOW, so type-ahead is kept). At the start, and again
  /// after someone else had the terminal.
  void takeBack();
  /// The modes as they were before the run. Safe to call more than once.
  void giveBack();

 private:
  Options options_;
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool drawsScreen_ = false;
  bool rawInput_ = false;
  bool echoesAnswers_ = false;
  int width_ = 80;
  int height_ = 25;
  SavedModes saved_[2] = {};
  int changedCount_ = 0;
  bool modesChanged_ = false;
  FdWriter writer_;
  FdByteSource source_;
  DecodingKeyboard keyboard_;
};

}  // namespace tilkicano

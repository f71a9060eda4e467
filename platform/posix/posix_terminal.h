// The program's contact with a Linux terminal, or with the files and pipes
// that stand in for one: the standard input and output, the terminal's modes
// and size, and the signals that stop, continue or end the run.
//
// While the run lasts, a terminal on the input is in raw mode (no echo, no
// line buffering, no signal keys, no flow control, no CR to LF mapping, no
// output processing), so that every key, Ctrl-C and Ctrl-Z included, arrives
// as bytes. It is given back in one place, giveBack(): first the bytes that
// reset the screen's modes without moving the cursor, then the saved modes
// with TCSADRAIN. The destructor, an atexit hook, the terminating signals and
// the fatal signals all end there.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "terminal/terminal.h"

namespace tilkicano {

/// A ByteWriter over write(2) on one file descriptor: each write() hands the
/// whole buffer to the kernel, looping over partial writes and EINTR, and
/// waiting for room when someone left the descriptor non-blocking. When the
/// output is gone (any other error), the rest is dropped silently.
class FdWriter : public ByteWriter {
 public:
  /// `interrupted` runs in normal context each time write(2) was interrupted
  /// by a signal, before it is retried.
  FdWriter(int fd, std::function<void()> interrupted);
  /// Returns once every byte is with the kernel, or the output is gone.
  void write(std::string_view bytes) override;
  /// True once a write failed for good.
  bool broken() const { return broken_; }

 private:
  int fd_;
  std::function<void()> interrupted_;
  bool broken_ = false;
};

class PosixTerminal;

/// The bytes of a file descriptor. A wait for them ends early when a signal
/// arrives (the signals stay blocked from the last look at their flags until
/// the wait begins, so none is missed), and the terminal acts on the signals
/// before each key.
class FdByteSource : public ByteSource {
 public:
  FdByteSource(PosixTerminal& terminal, int fd);
  Got read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) override;
  long long monotonicMs() override;
  /// Acts on the signals that have arrived; true once for each SIGINT.
  bool breakRequested() override;

 private:
  PosixTerminal& terminal_;
  int fd_;
};

/// The standard input and output as the program's terminal, for the whole
/// run. Only one may exist at a time: the signal handlers and the emergency
/// restore work on state shared by the process.
class PosixTerminal {
 public:
  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    /// Installs the handlers for stop, continue, break and the ending and
    /// fatal signals, and the atexit hook. Tests of the plain transport leave
    /// this off.
    bool handleSignals = true;
  };

  /// Takes the terminal: saves its modes and switches the input to raw mode
  /// (TCSANOW, so type-ahead is kept), reads the size once.
  PosixTerminal();
  explicit PosixTerminal(Options options);
  /// Gives the terminal back (giveBack()).
  ~PosixTerminal();
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  /// Whether the input, and the output, is a terminal (each on its own).
  bool inputIsTerminal() const { return inputIsTerminal_; }
  bool outputIsTerminal() const { return outputIsTerminal_; }
  /// The output terminal's size when the run started; 80 x 25 when the
  /// output is not a terminal or its size cannot be read or is zero.
  int width() const { return width_; }
  int height() const { return height_; }

  /// write(2) on the output.
  FdWriter& writer() { return writer_; }
  /// Keys from the input; a terminal's bytes as its keys, a file's or pipe's
  /// with LF and CR both ending the line.
  Keyboard& keyboard() { return keyboard_; }

  /// The bytes that reset the output terminal's screen modes (the renderer's
  /// restoreSequence()). They are copied into storage the emergency path can
  /// read and written by giveBack() until screenGivenBack() says the last
  /// frame already carried them. Ignored when the output is not a terminal.
  void setRestoreBytes(std::string_view bytes);
  /// The last frame ended with the restore bytes; giveBack() only resets the
  /// modes.
  void screenGivenBack();
  /// Runs in normal context when the program continues after a stop, once raw
  /// mode is back (the renderer repaints from its shadow).
  void onContinue(std::function<void()> repaint) { onContinue_ = std::move(repaint); }

  /// Acts on the signals that have arrived, in normal context: SIGTERM and
  /// SIGHUP give the terminal back and end the process by that signal;
  /// SIGTSTP gives it back and stops the process; SIGCONT takes raw mode back
  /// and repaints. A SIGINT stays noted for takeBreak().
  void actOnSignals();
  /// True once for each SIGINT from outside: the keyboard turns it into a
  /// Break key.
  bool takeBreak();
  /// True while a signal waits to be acted on (checked with the signals
  /// blocked, right before the keyboard sleeps).
  static bool signalsPending();
  /// Ends the process if SIGTERM or SIGHUP has arrived, after giving the
  /// terminal back. The only action safe in the middle of a frame.
  static void endIfAsked();
  /// The terminal's modes as they were before the run, and the restore bytes
  /// if still owed. Safe to call more than once; async-signal-safe.
  static void giveBack();

 private:
  void takeRawMode();

  Options options_;
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  int width_ = 80;
  int height_ = 25;
  bool restoreArmed_ = false;  // restore bytes set and not yet sent by the last frame
  FdWriter writer_;
  FdByteSource source_;
  DecodingKeyboard keyboard_;
  std::function<void()> onContinue_;
};

}  // namespace tilkicano

// The signals of the process, for the whole run: what arrives from outside
// is noted by the handlers and acted on later in normal context, at the
// program's checkpoints; the fatal signals give the terminal back at once,
// inside the handler, from a record prepared in advance.
//
// Signals and what becomes of them:
//   SIGINT            noted; takeBreak() hands it to the keyboard as a Break
//   SIGTERM, SIGHUP   noted; at a checkpoint the terminal is given back and
//                     the process ends by that signal, default action
//   SIGTSTP           noted; at a checkpoint the terminal is given back and
//                     the process stops (SIGSTOP)
//   SIGCONT           noted; at a checkpoint the terminal is taken back and
//                     the screen drawn again
//   SIGWINCH          noted; at a checkpoint the screen is drawn again (its
//                     size stays the one read at the start)
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT,
//   SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2
//                     the emergency path, inside the handler: the prepared
//                     restore bytes, the saved modes, then the signal again
//                     with its default action
// The same emergency restore runs at exit(), should anything call it.
#pragma once

#include <termios.h>

#include <csignal>
#include <span>
#include <string_view>

namespace tilkicano {

/// What the program does when a signal asks for it; called in normal
/// context, never inside a handler.
class SignalActions {
 public:
  virtual ~SignalActions() = default;
  /// The terminal as it was before the run: its screen modes, then its line
  /// modes. Safe to call when there is nothing (left) to give back.
  virtual void giveBack() = 0;
  /// The terminal taken over again after a stop (the shell may have put its
  /// own modes on it meanwhile).
  virtual void takeBack() = 0;
  /// The whole screen drawn again from what the program shows.
  virtual void repaint() = 0;
};

/// A terminal's modes as they were before the run, to be put back.
struct SavedModes {
  int fd = -1;
  termios modes{};
};

/// The signal state of the process. There is one per process: install()
/// sets the handlers up and hands it out, and a second install() is a
/// programming error that stops the process with a message.
class ProcessSignals {
 public:
  /// Installs the handlers and the exit hook; each sigaction() must succeed.
  static ProcessSignals& install();

  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;

  /// True while a noted signal waits to be acted on (checked with the
  /// signals blocked, right before the keyboard sleeps).
  bool pending() const;
  /// Acts on every noted signal but SIGINT, in this order: an ending one
  /// (gives back, ends the process), a stop (gives back, stops; then, once
  /// continued, takes back and repaints), a continue or a size change
  /// (repaints).
  void checkpoint(SignalActions& actions);
  /// Acts only on an ending signal: the one action that is safe in the
  /// middle of a frame.
  void endIfAsked(SignalActions& actions);
  /// True once for each SIGINT.
  bool takeBreak();

  /// What the emergency path gives back: these modes and, on `outputFd`,
  /// these bytes (at most 256 of them). Copied into storage the handlers may
  /// read.
  void prepareEmergency(std::span<const SavedModes> modes, int outputFd, std::string_view bytes);
  /// Whether the emergency path still owes the modes and the bytes; the
  /// normal path clears each one before it gives that back itself.
  void oweModes(bool owed);
  void oweBytes(bool owed);

  /// The signals noted by the handlers, for a wait that must be woken by them.
  static sigset_t notedSet();

 private:
  ProcessSignals() = default;
};

}  // namespace tilkicano

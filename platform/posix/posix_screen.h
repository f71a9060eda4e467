// The screen of one run on a POSIX terminal: how the conversation is shown,
// how long its waits take, and what the signals do to it.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/process_signals.h"
#include "platform/posix/system_time.h"
#include "presentation/presentation.h"
#include "terminal/terminal.h"

namespace tilkicano {

/// Chooses, from the terminal, between the screen drawn with escape
/// sequences (a terminal that can move its cursor, in colour unless NO_COLOR
/// says otherwise, with the Linux console's own cursor shapes for TERM=linux)
/// and a plain transcript (anything else); owns the waits (sleeping ticks on
/// a drawn screen, none for a transcript), the restore bytes, and the actions
/// the signals ask for. The terminal's screen and modes are given back
/// exactly once: by finish(), or by a signal, or at the latest by the
/// destructor.
class PosixScreen : private SignalActions {
 public:
  /// `signals`: the process's signal state, which this screen acts on at its
  /// checkpoints and prepares for the emergency path; none in tests of the
  /// screen itself. `recording`: where the bytes written to the terminal are
  /// recorded, with the terminal's size changes and a marker at each question
  /// and at the end; none for no recording.
  PosixScreen(PosixTerminal& terminal, long long tickNs, ProcessSignals* signals,
              LineAppender* recording = nullptr);
  ~PosixScreen() override;
  PosixScreen(const PosixScreen&) = delete;
  PosixScreen& operator=(const PosixScreen&) = delete;

  ScreenSink& sink();
  /// The terminal's keys; on a terminal that echoes its own lines, they also
  /// tell the transcript how each answer was handed over.
  Keyboard& keyboard();
  Waiter& waiter();
  int width() const { return terminal_.width(); }
  int height() const { return terminal_.height(); }

  /// The end of the run: the last frame ending with the restore bytes, or the
  /// rest of the transcript, and the recording's end marker; then the modes.
  /// Later calls do nothing.
  void finish(const Screen& screen);

 private:
  void giveBack() override;
  void takeBack() override;
  void repaint() override;

  /// Where the terminal's bytes go: through the recorder when there is one.
  ByteWriter& out();

  PosixTerminal& terminal_;
  ProcessSignals* signals_;
  std::optional<CastRecorder> recorder_;
  std::optional<QuestionMarks> marks_;
  std::optional<TerminalRenderer> renderer_;
  std::optional<TranscriptSink> transcript_;
  std::optional<HandoverKeyboard> handover_;
  std::optional<ScreenSinkTee> marked_;  // the screen and the markers
  SleepingWaiter sleeping_;
  NoWaiter noWaits_;
  std::string restore_;     // the renderer's restore bytes; empty for a transcript
  bool bytesOwed_ = false;  // the restore bytes have not gone out since the last frame
  bool finished_ = false;
};

}  // namespace tilkicano

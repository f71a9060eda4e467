// The whole program in a pseudo-terminal of 80 x 25, answered by the
// scripted user, timed from the outside.
#pragma once

#include <string>
#include <vector>

namespace tilkicano::bench {

struct PtyRunOptions {
  std::string program;
  /// Spin a thread of this process for the whole run, for the CPU share of
  /// a spinning wait over the same wall time.
  bool withSpinner = false;
  /// Give up when the whole run takes longer than this.
  double timeLimitSeconds = 900.0;
  /// The program's arguments (such as --record FILE).
  std::vector<std::string> arguments;
};

struct PtyRun {
  /// The conversation reached its last line and the program exited with
  /// status 0; otherwise `failure` says where it stopped.
  bool completed = false;
  std::string failure;
  double wallSeconds = 0.0;  // from the start of the program to its exit
  double cpuSeconds = 0.0;   // user and system time of the program
  /// The program's peak resident memory as wait4 reports it. Linux counts
  /// in it the image of the process that forked it, as it was when exec
  /// replaced it; `ownPeakKiB` is the peak of the program's own image
  /// (VmHWM), read at every answer.
  long maxRssKiB = 0;
  long ownPeakKiB = 0;
  int answers = 0;
  long keys = 0;
  long bytesRead = 0;
  /// For every echoed key: from writing it to the terminal to its echo
  /// coming back, in microseconds.
  std::vector<double> echoMicros;
  /// What the program wrote, glyphs only.
  std::string transcript;
  /// The spinning thread's CPU time and wall time over the same run.
  double spinCpuSeconds = 0.0;
  double spinWallSeconds = 0.0;
};

/// Starts the program on a new pseudo-terminal, answers its questions key by
/// key, waiting for each key's echo before the next, and waits for its exit.
PtyRun runInPty(const PtyRunOptions& options);

/// The floor under every key's echo in a pseudo-terminal: a byte written to
/// the master and echoed by the kernel's line discipline itself, with no
/// program in between, in microseconds.
std::vector<double> measurePtyEchoFloor(int samples);

/// ru_maxrss of a process that does nothing (true(1)), started the same way
/// as the program, in KiB: the floor under the program's ru_maxrss.
long emptyProcessMaxRssKiB();

}  // namespace tilkicano::bench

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
};

struct PtyRun {
  /// The conversation reached its last line and the program exited with
  /// status 0; otherwise `failure` says where it stopped.
  bool completed = false;
  std::string failure;
  double wallSeconds = 0.0;   // from the start of the program to its exit
  double cpuSeconds = 0.0;    // user and system time of the program
  long maxRssKiB = 0;         // the program's peak resident memory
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

/// The peak resident memory of a process that does nothing (true(1)), in KiB.
long emptyProcessMaxRssKiB();

}  // namespace tilkicano::bench

// The whole conversation inside this process: the real console, renderer,
// persona and script, the scripted user at the keyboard, waits of length 0.
#pragma once

#include <string>
#include <vector>

namespace tilkicano::bench {

struct InProcessRun {
  /// The script returned after its last line; otherwise `failure` says why.
  bool completed = false;
  std::string failure;
  double wallSeconds = 0.0;
  int answers = 0;
  long keys = 0;
  long bytesWritten = 0;
  long writes = 0;
  /// For every echoed key: from Keyboard::readKey returning it to the
  /// renderer's next ByteWriter call, in microseconds.
  std::vector<double> echoMicros;
  /// What the persona and the echo wrote, glyphs only.
  std::string transcript;
};

InProcessRun runInProcess();

/// The floor under a key's echo in process: decoding one typed letter and
/// rendering its one cell, up to the ByteWriter call, in microseconds.
std::vector<double> measureEchoFloor(int samples);

}  // namespace tilkicano::bench

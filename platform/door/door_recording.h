// The door shell's part of a recorded conversation: the system calls around
// the program's own recording. Its decisions are in watch_plan.h.
#pragma once

#include <string>

namespace tilkicano::door {

struct Recording {
  bool on = false;
  /// The recording's path as the chroot sees it, which the program is given
  /// with --record, and its cap.
  std::string path;
  unsigned long long fileBytes = 0;
  /// A recording setting that is wrong, for the door's broken line.
  std::string bad;
};

/// When the door's configuration turns recording on and the folder has room,
/// makes the conversation's marker, NAME.live, holds it locked for as long as
/// this process lives and writes the number of the door's place this
/// conversation holds (from 1) into it. Nothing is recorded when the folder is full or cannot
/// be written.
Recording beginRecording(long placeNumber);

/// In the program's child before exec (async-signal-safe): the recording's
/// file size cap, a write past it that fails instead of killing the program,
/// and the file mode of the recording.
void prepareRecordedProgram(const Recording& recording);

}  // namespace tilkicano::door

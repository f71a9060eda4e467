// The door shell's part of a recorded conversation: the system calls around
// the program's own recording. Its decisions are in watch_plan.h.
#pragma once

#include <string>

#include "platform/door/watch_plan.h"

namespace tilkicano::door {

struct Recording {
  bool on = false;
  /// The recording's file, open for writing, which the program gets as its
  /// descriptor 3 (--record-fd=3): its name is on no command line.
  int fd = -1;
  /// What the player and the journal are told of its name, and its cap.
  std::string shortName;
  unsigned long long fileBytes = 0;
};

/// The door's recording settings, from the environment sshd gave.
RecordSettings doorRecordSettings();

/// Whether the folder has room for a recording: the file system keeps at
/// least two recordings' caps free.
bool recordingRoom(const RecordSettings& settings);

/// Once the player has chosen to be recorded: makes the conversation's
/// marker, NAME.live, holds it locked for as long as this process lives and
/// writes the number of the door's place this conversation holds (from 1)
/// into it, then makes the recording NAME.cast, a new file that is no link.
/// Nothing is recorded when the folder cannot be written.
Recording beginRecording(const RecordSettings& settings, long placeNumber);

/// In the program's child before exec (async-signal-safe): the recording's
/// file size cap, a write past it that fails instead of killing the program,
/// and the file mode of the recording.
void prepareRecordedProgram(const Recording& recording);

}  // namespace tilkicano::door

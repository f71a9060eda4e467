// Every conversation of the door runs as the one account play, so the kernel
// cannot tell one conversation's files from another's by their owner. The
// recordings folder is therefore laid out so that a conversation can add its
// own recording and nothing else:
//
// - The folder is root's, group the watch account's, mode 2753: play (an
//   "other") may create files in it and open a file whose name it knows, but
//   not list it; the watchers' group may list and read, but not write. The
//   set-group-ID bit gives each new file the watchers' group. (A sticky bit
//   would not help: every file is play's.)
// - Each conversation's files are named after 128 random bits from the
//   kernel, so a conversation cannot guess another's name, and the folder
//   cannot be listed to find one: without a name, nothing there can be
//   opened, renamed or removed.
// - The folder's parent on the host is root's alone (mode 0700), so no
//   other account of the machine reaches the folder at all; the door's
//   units see it through their bind mounts.
// - The door shell makes both files itself, new and never through a link,
//   mode 0240: play may write them but not read them back; the watchers'
//   group reads them. The program gets the recording as its descriptor 3,
//   so that no name is on its command line, which every account can read.
//   Only a process of play that knows a name could change its mode.
// - The program has its file size limit set to the recording's cap (and
//   SIGXFSZ ignored, so that a write past it fails and the recording stops
//   while the conversation goes on), and at most 16 descriptors. The
//   folder's whole size is kept by the door's sweep of old recordings, and a
//   conversation records nothing when the file system has less room than two
//   recordings' caps.
//
// Watchers only read these files, so no watcher can slow down or block a
// player's writes.
#include "platform/door/door_recording.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"
#include "platform/door/watch_plan.h"

extern char** environ;

namespace tilkicano::door {
namespace {

std::string markerPath;  // removed at exit; the lock goes with the process anyway

void removeMarker() {
  if (!markerPath.empty()) unlink(markerPath.c_str());
}

}  // namespace

RecordSettings doorRecordSettings() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  return recordSettings(environment);
}

bool recordingRoom(const RecordSettings& settings) {
  struct statvfs room {};
  return !settings.folder.empty() && statvfs(settings.folder.c_str(), &room) == 0 &&
         static_cast<unsigned long long>(room.f_bavail) * room.f_frsize >= 2 * settings.fileBytes;
}

Recording beginRecording(const RecordSettings& settings, long placeNumber) {
  Recording recording;
  std::uint8_t random[16];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return recording;
  const std::string name = recordingName(random);
  const std::string base = settings.folder + "/" + name;
  const mode_t oldMask = umask(0426);  // whatever sshd's: the files are 0240
  const int marker =
      open((base + ".live").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0240);
  if (marker < 0) {
    umask(oldMask);
    return recording;
  }
  markerPath = base + ".live";
  std::atexit(removeMarker);
  const std::string number = std::to_string(placeNumber) + "\n";
  int file = -1;
  if (flock(marker, LOCK_EX | LOCK_NB) == 0 &&
      write(marker, number.data(), number.size()) == static_cast<ssize_t>(number.size())) {
    file = open((base + ".cast").c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0240);
  }
  umask(oldMask);
  if (file < 0) return recording;
  // The marker's descriptor stays open, and locked, until this process ends.
  recording.on = true;
  recording.fd = file;
  recording.shortName = shortRecordingName(name);
  recording.fileBytes = settings.fileBytes;
  return recording;
}

void prepareRecordedProgram(const Recording& recording) {
  if (!recording.on) return;
  const rlimit size{static_cast<rlim_t>(recording.fileBytes),
                    static_cast<rlim_t>(recording.fileBytes)};
  if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  umask(0426);
}

}  // namespace tilkicano::door

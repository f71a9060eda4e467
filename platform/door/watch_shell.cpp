// The watch shell: the login shell of the door's second account, run by the
// door's sshd inside the same chroot as the door shell. It lists the live
// conversations of the recordings folder and follows the one chosen: the
// recording so far at full speed, which draws the player's screen as it is
// now, then every byte as the program writes it. It only reads: the folder,
// the recordings and its own terminal's keys, of which only q means
// something. Nothing it does reaches the player, whose program never waits
// for a watcher. The decisions are in watch_plan.h.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"
#include "platform/door/watch_plan.h"

extern char** environ;

namespace {

using namespace tilkicano::door;

// The watchers' places, a folder of the account watch alone (mode 0700),
// on which the installed door's unit binds a folder of its own and a build
// tree's door mounts a small file system.
constexpr const char* kWatchersFolder = "/watchers";
// The door shell's places: their folder's owner is the account play, whose
// files alone the watch shell reads in the recordings folder.
constexpr const char* kPlacesFolder = "/places";
// The journal's native socket, where the installed door's unit binds it.
constexpr const char* kJournalSocket = "/journal";

volatile sig_atomic_t stopped = 0;
void onStop(int) { stopped = 1; }

termios savedModes{};
bool modesSaved = false;

void restoreTerminal() {
  if (modesSaved) tcsetattr(0, TCSAFLUSH, &savedModes);
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      if (stopped) return;
      continue;
    }
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// One line for the journal, one datagram; silently nothing without one.
void logLine(const std::string& message) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kJournalSocket, sizeof(address.sun_path) - 1);
  const std::string record = journalRecord(message);
  (void)!sendto(fd, record.data(), record.size(), MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  close(fd);
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Door {
  RecordSettings settings;
  std::string key;     // the client's address key
  std::string client;  // its address and port, for the log
  int places = -1;     // the watchers' places folder
  int place = -1;      // this watcher's place, held
  long placeIndex = -1;
  int folder = -1;  // the recordings folder
  uid_t playUid = 0;
};

// The account play: the owner of the door shell's places folder, which is
// play's alone. 0 (root, never play) when it cannot be told.
uid_t playAccount() {
  struct stat info {};
  if (stat(kPlacesFolder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid == geteuid())
    return 0;
  return info.st_uid;
}

// A file of the recordings folder, opened only when it is a regular file of
// play's: never through a link, never blocking on a FIFO or a device. -1
// for anything else.
int openPlayFile(const Door& door, const std::string& name) {
  if (door.folder < 0 || door.playUid == 0) return -1;
  const int fd = openat(door.folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != door.playUid) {
    close(fd);
    return -1;
  }
  return fd;
}

// A lock file of the watchers' places: a regular file, never a link.
int openLockFile(int folder, const std::string& name, bool create) {
  const int fd =
      openat(folder, name.c_str(),
             O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Passes the gate, one at a time, for 3 s at most.
int passGate(const Door& door) {
  const int gate = openLockFile(door.places, std::string(kWatcherGateFile), true);
  if (gate < 0) return -1;
  for (int tries = 0; tries < 3000; ++tries) {
    if (flock(gate, LOCK_EX | LOCK_NB) == 0) return gate;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  close(gate);
  return -1;
}

void setHolder(const Door& door, const std::string& holder) {
  if (door.place < 0) return;
  if (ftruncate(door.place, 0) == 0) (void)!pwrite(door.place, holder.data(), holder.size(), 0);
}

// Takes a place of the watchers for this watcher, behind the gate.
Admission takeWatcherPlace(Door& door) {
  door.places = open(kWatchersFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  struct stat info {};
  // A folder that others may reach would let them take the places.
  if (door.places < 0 || fstat(door.places, &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0)
    return Admission::Full;
  const int gate = passGate(door);
  if (gate < 0) return Admission::Full;
  int free = -1;
  const WatcherAdmission admission =
      admitWatcher(door.settings, door.key, [&](long index) -> std::optional<std::string> {
        const int fd = openLockFile(door.places, watcherPlaceFile(index), true);
        if (fd < 0) return std::string("-");  // a place that cannot be used counts as taken
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
          if (free < 0)
            free = fd;
          else
            close(fd);
          return std::nullopt;
        }
        char holder[256];
        const ssize_t n = pread(fd, holder, sizeof holder, 0);
        close(fd);
        return std::string(holder, n > 0 ? static_cast<size_t>(n) : 0);
      });
  if (admission.admission == Admission::Admit) {
    door.place = free;
    door.placeIndex = admission.index;
    setHolder(door, watcherHolder(door.key, ""));
  } else if (free >= 0) {
    close(free);
  }
  close(gate);
  return admission.admission;
}

// What every held place holds, behind the gate; empty when it stays shut.
std::vector<std::string> holders(const Door& door) {
  std::vector<std::string> held;
  const int gate = passGate(door);
  if (gate < 0) return held;
  for (long index = 0; index < door.settings.maxWatchers; ++index) {
    const int fd = openLockFile(door.places, watcherPlaceFile(index), false);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      char holder[256];
      const ssize_t n = pread(fd, holder, sizeof holder, 0);
      if (n > 0) held.emplace_back(holder, static_cast<size_t>(n));
    }
    close(fd);
  }
  close(gate);
  return held;
}

// Whether the conversation of a marker still lives: its door shell holds it
// locked.
bool lives(int marker) {
  if (flock(marker, LOCK_SH | LOCK_NB) == 0) {
    flock(marker, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

std::vector<LiveConversation> liveConversations(const Door& door) {
  std::vector<LiveConversation> live;
  if (door.folder < 0) return live;
  const int listing = dup(door.folder);
  DIR* folder = listing < 0 ? nullptr : fdopendir(listing);
  if (!folder) {
    if (listing >= 0) close(listing);
    return live;
  }
  rewinddir(folder);
  const time_t now = time(nullptr);
  const std::vector<std::string> held = holders(door);
  while (const dirent* entry = readdir(folder)) {
    const std::string_view file = entry->d_name;
    if (!file.ends_with(".live") || !isRecordingName(file.substr(0, file.size() - 5))) continue;
    const std::string name(file.substr(0, file.size() - 5));
    const int marker = openPlayFile(door, name + ".live");
    if (marker < 0) continue;
    struct stat started {};
    char number[16] = {};
    const bool good = fstat(marker, &started) == 0 && lives(marker) &&
                      read(marker, number, sizeof number - 1) > 0;
    close(marker);
    if (!good) continue;
    const int cast = openPlayFile(door, name + ".cast");
    if (cast < 0) continue;  // a conversation without its recording is none
    struct stat written {};
    const bool castGood = fstat(cast, &written) == 0;
    close(cast);
    if (!castGood) continue;
    LiveConversation row;
    row.name = name;
    row.number = std::atol(number);
    row.runningSeconds = static_cast<long>(now - started.st_mtime);
    row.idleSeconds = static_cast<long>(now - written.st_mtime);
    row.watchers = watchersOf(held, name);
    live.push_back(row);
  }
  closedir(folder);
  std::sort(live.begin(), live.end(), [](const LiveConversation& a, const LiveConversation& b) {
    return a.number < b.number;
  });
  return live;
}

void terminalSize(int& width, int& height) {
  winsize size{};
  width = 80, height = 25;
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    width = size.ws_col, height = size.ws_row;
}

// The one reader of the watcher's keys: what it typed within `seconds`
// (nothing when it typed nothing, or when `other` woke the wait first), or
// none when the connection is closed or the shell is told to stop.
std::optional<std::string> readKeys(double seconds, int other = -1) {
  if (stopped) return std::nullopt;
  pollfd waits[2] = {{0, POLLIN, 0}, {other, POLLIN, 0}};
  if (poll(waits, other >= 0 ? 2 : 1, static_cast<int>(seconds * 1000)) <= 0 ||
      waits[0].revents == 0)
    return stopped ? std::nullopt : std::optional<std::string>(std::string());
  char bytes[256];
  const ssize_t n = read(0, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
  return std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0);
}

// What the recording has grown by, up to 1 MiB at a time.
std::string readGrowth(int cast) {
  std::string bytes;
  char buffer[65536];
  while (cast >= 0 && bytes.size() < (1u << 20)) {
    const ssize_t n = read(cast, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// Follows one conversation until q, its end or the watcher's hang-up: the
// steps of watch_plan's Follow, carried out. False when the watcher is gone.
bool follow(const Door& door, const LiveConversation& row) {
  setHolder(door, watcherHolder(door.key, row.name));
  logLine(watchingLogLine(door.client, row.name));
  const int marker = openPlayFile(door, row.name + ".live");
  int cast = -1, changes = -1;
  int width = 0, height = 0;
  terminalSize(width, height);
  Follow steps(now(), width, height);
  std::optional<std::string> keys = std::string();
  FollowStep step;
  for (;;) {
    if (cast < 0 && (cast = openPlayFile(door, row.name + ".cast")) >= 0) {
      changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (changes >= 0)
        inotify_add_watch(changes, (door.settings.folder + "/" + row.name + ".cast").c_str(),
                          IN_MODIFY | IN_DONT_FOLLOW);
    }
    FollowInput input;
    input.castOpen = cast >= 0;
    input.lives =
        marker >= 0 && lives(marker);  // before the growth, which then holds the last bytes
    const std::string growth = readGrowth(cast);
    input.cast = growth;
    input.keys = keys ? std::string_view(*keys) : std::string_view();
    input.keysGone = !keys;
    step = steps.step(now(), input);
    writeAll(1, step.write);
    if (step.end != FollowStep::End::No) break;
    if (changes >= 0) {
      char events[4096];
      while (read(changes, events, sizeof events) > 0) {
      }
    }
    keys = readKeys(step.wait, changes);
  }
  if (changes >= 0) close(changes);
  if (cast >= 0) close(cast);
  if (marker >= 0) close(marker);
  setHolder(door, watcherHolder(door.key, ""));
  return step.end == FollowStep::End::Back;
}

// The list, redrawn when it changes, until q or the watcher's hang-up.
void watch(const Door& door) {
  ListKeys keys;
  std::string shown;
  std::vector<LiveConversation> live = liveConversations(door);
  while (!stopped) {
    const std::string screen = listScreen(live, keys.typed());
    if (screen != shown) {
      writeAll(1, clearScreen() + screen);
      shown = screen;
    }
    const std::optional<std::string> typed = readKeys(1);
    if (!typed) return;
    for (char byte : *typed) {
      const ListKeys::Result result = keys.key(byte);
      if (result == ListKeys::Result::Quit) return;
      if (result != ListKeys::Result::Choose) continue;
      const auto chosen = std::find_if(live.begin(), live.end(), [&](const LiveConversation& row) {
        return row.number == keys.chosen();
      });
      if (chosen != live.end()) {
        if (!follow(door, *chosen)) return;
        shown.clear();
      }
      break;  // keys typed after the choice were the follow's
    }
    live = liveConversations(door);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  const Plan plan = planDoor(arguments, environment);
  if (plan.action != Action::Converse) {
    writeAll(plan.action == Action::BadSetting ? 1 : 2, plan.message);
    return plan.exitStatus;
  }
  Door door;
  door.settings = recordSettings(environment);
  if (!door.settings.bad.empty()) {
    writeAll(1, brokenLine(door.settings.bad));
    return 1;
  }
  if (door.settings.folder.empty()) {
    writeAll(1, nothingRecordedLine());
    return 0;
  }

  // The limits of a conversation's program, as far as a watcher needs less:
  // memory, no file bigger than a page (the holder of its place), no core, no process, a few
  // descriptors, and the whole session's cap.
  for (auto [resource, value] :
       {std::pair{RLIMIT_AS, rlim_t{128} << 20}, std::pair{RLIMIT_CORE, rlim_t{0}},
        std::pair{RLIMIT_FSIZE, rlim_t{4096}}, std::pair{RLIMIT_NPROC, rlim_t{0}},
        std::pair{RLIMIT_NOFILE, rlim_t{32}}, std::pair{RLIMIT_CPU, rlim_t{120}}}) {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  for (int number : {SIGHUP, SIGTERM, SIGALRM}) sigaction(number, &stop, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGWINCH}) sigaction(number, &ignore, nullptr);
  alarm(static_cast<unsigned>(plan.settings.seconds));

  // A place of the watch account, held until this process ends.
  const std::string client = clientName(plan.sshConnection);
  door.key = addressKey(plan.sshConnection);
  door.client = client;
  const Admission admission = takeWatcherPlace(door);
  if (admission != Admission::Admit) {
    logLine("watch refused, " + client +
            (admission == Admission::AddressFull ? ": its address holds its share of the watchers"
                                                 : ": every watcher's place is taken"));
    writeAll(1, admission == Admission::AddressFull ? watchAddressFullLine() : watchFullLine());
    return 0;
  }
  logLine("watch login, " + client + " at watcher's place " + std::to_string(door.placeIndex));
  door.folder = open(door.settings.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  door.playUid = playAccount();

  if (!isatty(0) || !isatty(1)) {  // no terminal: the list once, as text
    std::string list = listScreen(liveConversations(door), "");
    list.erase(list.rfind("\r\n") + 2);
    std::erase(list, '\r');
    writeAll(1, list);
    return 0;
  }
  if (tcgetattr(0, &savedModes) == 0) {
    modesSaved = true;
    termios raw = savedModes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // as the program has it: its bytes as they are
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSAFLUSH, &raw);
  }
  watch(door);
  writeAll(1, clearScreen());
  restoreTerminal();
  return 0;
}

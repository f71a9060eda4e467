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
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"
#include "platform/door/watch_plan.h"

extern char** environ;

namespace {

using namespace tilkicano::door;

// Everything a watcher's terminal gets back when it leaves a conversation:
// the program's attributes, scroll region, cursor and keypad modes undone.
constexpr std::string_view kResetScreen = "\x1b[0m\x1b[r\x1b[?25h\x1b[?1l\x1b>\x1b[H\x1b[2J";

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

// An abstract local socket bound to `name`: its descriptor, or -1 when the
// name is taken (or on another error).
int bindName(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
  close(fd);
  return -1;
}

struct Door {
  RecordSettings settings;
  std::string sshConnection;
};

long countWatchers(const Door& door, const std::string& name) {
  long count = 0;
  for (long index = 0; index < door.settings.maxWatchers; ++index) {
    const int fd = bindName(watchingMarkName(door.sshConnection, name, index));
    if (fd >= 0)
      close(fd);
    else
      ++count;
  }
  return count;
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
  DIR* folder = opendir(door.settings.folder.c_str());
  if (!folder) return live;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    const std::string_view file = entry->d_name;
    if (!file.ends_with(".live") || !isRecordingName(file.substr(0, file.size() - 5))) continue;
    const std::string name(file.substr(0, file.size() - 5));
    const std::string base = door.settings.folder + "/" + name;
    const int marker = open((base + ".live").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (marker < 0) continue;
    struct stat started {};
    char number[16] = {};
    const bool good = fstat(marker, &started) == 0 && lives(marker) &&
                      read(marker, number, sizeof number - 1) > 0;
    close(marker);
    if (!good) continue;
    LiveConversation row;
    row.name = name;
    row.number = std::atol(number);
    row.runningSeconds = static_cast<long>(now - started.st_mtime);
    struct stat written {};
    row.idleSeconds = stat((base + ".cast").c_str(), &written) == 0
                          ? static_cast<long>(now - written.st_mtime)
                          : row.runningSeconds;
    row.watchers = countWatchers(door, name);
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

enum class Key { None, Back, Gone };

// The keys the watcher typed, of which only q counts; Gone when the
// connection is closed.
Key readKeys() {
  char bytes[256];
  const ssize_t n = read(0, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return Key::Gone;
  for (ssize_t i = 0; i < n; ++i)
    if (backToList(bytes[i])) return Key::Back;
  return Key::None;
}

// Waits up to `milliseconds` for a key; a key other than q is Back too
// when `anyKey`.
Key waitKey(int milliseconds, bool anyKey) {
  pollfd in{0, POLLIN, 0};
  if (poll(&in, 1, milliseconds) <= 0) return Key::None;
  char bytes[256];
  const ssize_t n = read(0, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return Key::Gone;
  for (ssize_t i = 0; i < n; ++i)
    if (anyKey || backToList(bytes[i])) return Key::Back;
  return Key::None;
}

// After the size note: q goes back, any other key watches.
Key goOnOrBack() {
  while (!stopped) {
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 1000) <= 0) continue;
    char bytes[256];
    const ssize_t n = read(0, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return Key::Gone;
    if (n > 0) return backToList(bytes[0]) ? Key::Back : Key::None;
  }
  return Key::Gone;
}

// Reads what the recording has grown by and writes its output to the
// watcher's terminal.
bool pump(int cast, Follower& follower) {
  bool any = false;
  char bytes[65536];
  for (;;) {
    const ssize_t n = read(cast, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    writeAll(1, follower.take(std::string_view(bytes, static_cast<size_t>(n))));
  }
}

// Follows one conversation until q, its end or the watcher's hang-up.
Key follow(const Door& door, const LiveConversation& row) {
  // The watcher's mark, for the count of watchers; one is taken if any is free.
  int mark = -1;
  for (long index = 0; index < door.settings.maxWatchers && mark < 0; ++index)
    mark = bindName(watchingMarkName(door.sshConnection, row.name, index));

  const std::string base = door.settings.folder + "/" + row.name;
  const int marker = open((base + ".live").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int cast = -1;
  for (int tries = 0; tries < 50 && cast < 0 && !stopped; ++tries) {
    cast = open((base + ".cast").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (cast < 0 && waitKey(100, false) != Key::None) break;
  }
  const int changes = cast < 0 ? -1 : inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (changes >= 0) inotify_add_watch(changes, (base + ".cast").c_str(), IN_MODIFY);

  Key result = Key::None;
  Follower follower;
  std::string drawn;  // the recording so far, up to its header's size
  for (int tries = 0; cast >= 0 && !follower.sized() && tries < 50 && !stopped; ++tries) {
    char bytes[65536];
    const ssize_t n = read(cast, bytes, sizeof bytes);
    if (n > 0)
      drawn += follower.take(std::string_view(bytes, static_cast<size_t>(n)));
    else if ((result = waitKey(100, false)) != Key::None)
      break;
  }
  if (result == Key::None && follower.sized()) {
    int width = 0, height = 0;
    terminalSize(width, height);
    const std::string note = sizeNote(follower.width(), follower.height(), width, height);
    if (!note.empty()) {
      writeAll(1, std::string(kResetScreen) + note +
                      "\r\n\r\nBir tuş: izle; q: geri. / A key watches; q goes back.");
      result = goOnOrBack();
    }
  }
  if (result == Key::None && follower.sized()) {
    writeAll(1, std::string(kResetScreen) + drawn);
    pump(cast, follower);
    bool ended = false;
    while (!stopped && result == Key::None) {
      pollfd waits[2] = {{0, POLLIN, 0}, {changes, POLLIN, 0}};
      poll(waits, changes >= 0 ? 2 : 1, ended ? 1000 : 200);
      if (waits[0].revents) result = ended ? waitKey(0, true) : readKeys();
      if (changes >= 0 && waits[1].revents) {
        char events[4096];
        while (read(changes, events, sizeof events) > 0) {
        }
      }
      if (ended) continue;
      pump(cast, follower);
      if (follower.broken() || marker < 0 || !lives(marker)) {
        pump(cast, follower);  // what the program wrote before it ended
        writeAll(1, "\x1b[0m\r\n" + std::string(endedLine()));
        ended = true;
      }
    }
  } else if (result == Key::None) {
    writeAll(1, std::string(kResetScreen) + std::string(endedLine()));
    do result = waitKey(1000, true);
    while (result == Key::None && !stopped);
  }
  if (changes >= 0) close(changes);
  if (cast >= 0) close(cast);
  if (marker >= 0) close(marker);
  if (mark >= 0) close(mark);
  writeAll(1, kResetScreen);
  return result == Key::Gone ? Key::Gone : Key::Back;
}

// The list, redrawn when it changes, until q or the watcher's hang-up.
void watch(const Door& door) {
  ListKeys keys;
  std::string shown;
  std::vector<LiveConversation> live = liveConversations(door);
  while (!stopped) {
    const std::string screen = listScreen(live, keys.typed());
    if (screen != shown) {
      writeAll(1, std::string(kResetScreen) + screen);
      shown = screen;
    }
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 1000) > 0) {
      char bytes[64];
      const ssize_t n = read(0, bytes, sizeof bytes);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
      for (ssize_t i = 0; i < n; ++i) {
        switch (keys.key(bytes[i])) {
          case ListKeys::Result::Quit: return;
          case ListKeys::Result::Choose: {
            const auto chosen = std::find_if(
                live.begin(), live.end(),
                [&](const LiveConversation& row) { return row.number == keys.chosen(); });
            if (chosen != live.end()) {
              if (follow(door, *chosen) == Key::Gone) return;
              shown.clear();
            }
            i = n;  // keys typed after the choice are the follow's
            break;
          }
          case ListKeys::Result::Redraw:
          case ListKeys::Result::Nothing: break;
        }
      }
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
  Door door{recordSettings(environment), plan.sshConnection};
  if (!door.settings.bad.empty()) {
    writeAll(1, brokenLine(door.settings.bad));
    return 1;
  }
  if (door.settings.folder.empty()) {
    writeAll(1, nothingRecordedLine());
    return 0;
  }

  // The limits of a conversation's program, as far as a watcher needs less:
  // memory, no file written, no core, no process, a few descriptors, and the
  // whole session's cap.
  for (auto [resource, value] :
       {std::pair{RLIMIT_AS, rlim_t{128} << 20}, std::pair{RLIMIT_CORE, rlim_t{0}},
        std::pair{RLIMIT_FSIZE, rlim_t{0}}, std::pair{RLIMIT_NPROC, rlim_t{0}},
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
  int place = -1;
  for (long index = 0; index < door.settings.maxWatchers && place < 0; ++index)
    place = bindName(watcherPlaceName(plan.sshConnection, index));
  if (place < 0) {
    writeAll(1, watchFullLine());
    return 0;
  }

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
  writeAll(1, kResetScreen);
  restoreTerminal();
  return 0;
}

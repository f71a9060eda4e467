// The door shell: the login shell of the door's account, run by the door's
// sshd inside its chroot. A login takes one of the door's places and runs the
// program under limits, in the terminal's foreground process group so that
// the kernel's SIGHUP and SIGWINCH reach it, until it ends, the whole
// conversation's cap or the idle time is reached, or sshd hangs up; a
// client's command runs nothing. The decisions are in door_plan.h; this file
// only carries them out.
//
// The places are lock files in the folder /places of the chroot, which only
// the door's account can reach (the installed door's unit binds a folder of
// its own there, the door of a build tree a small file system of its own):
// no other user of the machine can take a place first and so keep the door
// shut, nor count the live conversations by the places. A place is held by
// an exclusive flock on its file for as long as the door shell lives, and
// the kernel lets it go when the door shell ends, however it ends, so a dead
// door shell never keeps a place. Newcomers pass a gate, another lock file,
// one at a time; behind it each reads which address holds each taken place
// (written in the place's file), so that one address can hold only its
// share of the door.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"
#include "platform/door/door_recording.h"
#include "platform/door/watch_plan.h"

extern char** environ;

namespace {

using namespace tilkicano::door;

#ifndef TILKICANO_DOOR_PROGRAM
#define TILKICANO_DOOR_PROGRAM "/tilkicano"
#endif
// The door's places, a folder of the door's account alone, mode 0700.
constexpr const char* kPlacesFolder = "/places";
// The journal's native socket, where the installed door's unit binds it;
// where there is none, nothing is logged.
constexpr const char* kJournalSocket = "/journal";
// The program's descriptor of its recording.
constexpr int kRecordingDescriptor = 3;

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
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

int resourceNumber(Resource resource) {
  switch (resource) {
    case Resource::AddressSpace: return RLIMIT_AS;
    case Resource::ProcessorSeconds: return RLIMIT_CPU;
    case Resource::CoreFile: return RLIMIT_CORE;
    case Resource::FileSize: return RLIMIT_FSIZE;
    case Resource::OpenFiles: return RLIMIT_NOFILE;
    case Resource::Processes: return RLIMIT_NPROC;
  }
  return -1;
}

int signalNumber(Signal signal) {
  switch (signal) {
    case Signal::Hangup: return SIGHUP;
    case Signal::Terminate: return SIGTERM;
    case Signal::Kill: return SIGKILL;
  }
  return SIGKILL;
}

double secondsOf(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
double now() { return secondsOf(CLOCK_MONOTONIC); }

// How long the terminal has had no key, from its access time; none without
// a terminal.
std::optional<double> idleFor(bool terminal) {
  struct stat info {};
  if (!terminal || fstat(0, &info) != 0) return std::nullopt;
  return keysIdleFor(secondsOf(CLOCK_REALTIME), static_cast<long long>(info.st_atim.tv_sec));
}

// The child: the door shell's signal settings undone, the limits set, the
// program in its place. Only async-signal-safe calls after fork.
[[noreturn]] void becomeProgram(const sigset_t& oldMask, char* const* environment, pid_t parent,
                                const Recording& recording) {
  // The program dies with the door shell, whatever ends that first: the door
  // shell is what gives its place back, holds the cap and sends the SIGKILL
  // after the grace, so a program without it would run uncapped (without a
  // terminal no hang-up reaches it). SIGKILL, not SIGHUP: nobody would be
  // left to end a program that is stopped or does not act on a hang-up. The
  // parent may have died before the signal was asked for.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int number : {SIGINT, SIGWINCH, SIGQUIT, SIGPIPE}) sigaction(number, &standard, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  for (const Limit& limit : programLimits()) {
    if (recording.on && limit.resource == Resource::FileSize) continue;  // the recording's cap
    const rlimit value{static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
    if (setrlimit(resourceNumber(limit.resource), &value) != 0) _exit(126);
  }
  prepareRecordedProgram(recording);
  // The recording goes to the program as its descriptor 3, so that its name
  // is on no command line, which every account of the machine can read.
  if (recording.on) {
    if (recording.fd != kRecordingDescriptor) {
      if (dup2(recording.fd, kRecordingDescriptor) != kRecordingDescriptor) _exit(126);
    } else if (fcntl(kRecordingDescriptor, F_SETFD, 0) != 0) {
      _exit(126);
    }
  }
  char name[] = "tilkicano", record[] = "--record-fd=3";
  char* const plain[] = {name, nullptr};
  char* const recorded[] = {name, record, nullptr};
  char* const* argv = recording.on ? recorded : plain;
  execve(TILKICANO_DOOR_PROGRAM, argv, environment);
  const std::string_view failed = programFailedLine();
  (void)!write(2, failed.data(), failed.size());
  _exit(127);
}

// What a newcomer got at the places: the admission, and when admitted the
// place's descriptor, held until this process ends (the program does not
// inherit it).
struct Place {
  Admission admission = Admission::Full;
  int fd = -1;
  long index = -1;
  long sameAddress = 0;
  bool gateShut = false;  // counted as full
};

int openLockFile(int folder, const std::string& name) {
  return openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Passes the gate, one newcomer at a time, for 3 s at most: a gate that does
// not open counts as a full door.
bool passGate(int gate) {
  for (int tries = 0; tries < 3000; ++tries) {
    if (flock(gate, LOCK_EX | LOCK_NB) == 0) return true;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// Behind the gate: the first free place, and how many taken places hold
// `key`. False, with `problem` said, when a place cannot be opened.
bool lookAtPlaces(int folder, const Plan& plan, const std::string& key, Place& place,
                  std::string& problem) {
  for (long index = 0; index < plan.settings.maxConversations; ++index) {
    const int fd = openLockFile(folder, placeFile(index));
    if (fd < 0) {
      problem = "places: " + placeFile(index) + ": " + std::strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {  // free
      if (place.fd < 0) {
        place.fd = fd;
        place.index = index;
      } else {
        close(fd);
      }
      continue;
    }
    char holder[128];
    const ssize_t n = pread(fd, holder, sizeof(holder), 0);
    if (n > 0 && std::string_view(holder, static_cast<size_t>(n)) == key) ++place.sameAddress;
    close(fd);
  }
  return true;
}

// Takes a place for `key`, or finds the door full or the address's share
// taken; none, with `problem` said, when the places cannot be used.
std::optional<Place> takePlace(const Plan& plan, const std::string& key, std::string& problem) {
  const int folder = open(kPlacesFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  struct stat info {};
  if (folder < 0 || fstat(folder, &info) != 0) {
    problem = std::string("places: ") + std::strerror(errno);
    if (folder >= 0) close(folder);
    return std::nullopt;
  }
  // A folder that others may reach would let them keep the door shut.
  if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    problem = "places: not a folder of the account's own";
    close(folder);
    return std::nullopt;
  }
  const int gate = openLockFile(folder, std::string(kGateFile));
  if (gate < 0) {
    problem = std::string("places: gate: ") + std::strerror(errno);
    close(folder);
    return std::nullopt;
  }
  Place place;
  bool usable = true;
  place.gateShut = !passGate(gate);
  if (!place.gateShut) {
    usable = lookAtPlaces(folder, plan, key, place, problem);
    place.admission = admit(place.fd >= 0, place.sameAddress, plan.settings.perAddress);
    if (usable && place.admission == Admission::Admit) {
      // The place's holder, for the newcomers after this one.
      usable = ftruncate(place.fd, 0) == 0 &&
               pwrite(place.fd, key.data(), key.size(), 0) == static_cast<ssize_t>(key.size());
      if (!usable) problem = std::string("places: ") + std::strerror(errno);
    }
    if ((!usable || place.admission != Admission::Admit) && place.fd >= 0) {
      close(place.fd);
      place.fd = -1;
    }
  }
  close(gate);  // the gate opens for the next newcomer
  close(folder);
  if (!usable) return std::nullopt;
  return place;
}

// Waits for the one key of the notice, the terminal raw for it (no echo, and
// Ctrl-C a byte), for `seconds` at most; a hang-up or a termination from
// sshd, or the input's end, leaves.
NoticeChoice awaitNotice(bool terminal, const termios& modes, long seconds, const sigset_t& taken) {
  if (terminal) {
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  const double end = now() + static_cast<double>(seconds);
  NoticeChoice choice = NoticeChoice::Wait;
  while (choice == NoticeChoice::Wait) {
    const double left = end - now();
    const timespec zero{};
    const int number = sigtimedwait(&taken, nullptr, &zero);
    if (left <= 0 || number == SIGHUP || number == SIGTERM) {
      choice = noticeChoice(std::nullopt);
      break;
    }
    pollfd input{0, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(std::min(left, 0.2) * 1000) + 1);
    if (ready < 0 && errno != EINTR) choice = noticeChoice(std::nullopt);
    if (ready <= 0) continue;
    unsigned char byte = 0;
    const ssize_t n = read(0, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    choice = noticeChoice(n == 1 ? std::optional<unsigned char>(byte) : std::nullopt);
  }
  if (terminal) tcsetattr(0, TCSANOW, &modes);
  return choice;
}

int converse(const Plan& plan) {
  // The door shell takes its signals one at a time with sigtimedwait; the
  // terminal's interrupt and size changes are the program's business.
  sigset_t taken, oldMask;
  sigemptyset(&taken);
  for (int number : {SIGCHLD, SIGHUP, SIGTERM}) sigaddset(&taken, number);
  sigprocmask(SIG_BLOCK, &taken, &oldMask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number : {SIGINT, SIGWINCH, SIGQUIT, SIGPIPE}) sigaction(number, &ignore, nullptr);

  const std::string key = addressKey(plan.sshConnection);
  const std::string client = clientName(plan.sshConnection);
  std::string problem;
  const std::optional<Place> place = takePlace(plan, key, problem);
  if (!place) {
    writeAll(1, brokenLine(problem));
    logLine("out of order, " + client + " refused: " + problem);
    return 1;
  }
  if (place->admission == Admission::Full) {
    writeAll(1, fullLine());
    logLine("full, " + client + " refused: " +
            (place->gateShut
                 ? std::string("the gate stayed shut for 3 s")
                 : "every one of the " + std::to_string(plan.settings.maxConversations) +
                       " places is taken"));
    return 0;
  }
  if (place->admission == Admission::AddressFull) {
    writeAll(1, addressFullLine());
    logLine("address full, " + client + " refused: " + key + " holds " +
            std::to_string(place->sameAddress) + " conversations");
    return 0;
  }
  // The terminal's modes, given back before the door's own last line even
  // when the program could not restore them.
  termios modes{};
  const bool terminal = isatty(0) == 1 && tcgetattr(0, &modes) == 0;

  // With recording on, the player reads that it is and chooses, before
  // anything is recorded and before the program clears the screen.
  const std::string at = client + " at place " + std::to_string(place->index);
  const RecordSettings settings = doorRecordSettings();
  if (!settings.bad.empty()) {
    writeAll(1, brokenLine(settings.bad));
    return 1;
  }
  Recording recording;
  if (recordingRoom(settings)) {
    writeAll(1, noticeLines());
    const long seconds = std::min(plan.settings.idleSeconds, plan.settings.seconds);
    if (awaitNotice(terminal, modes, seconds, taken) == NoticeChoice::Leave) {
      writeAll(1, leftLine());
      logLine("left at the notice, " + at);
      return 0;
    }
    recording = beginRecording(settings, place->index + 1);
  }
  logLine("login, " + at + (recording.on ? ", recording " + recording.shortName : ""));

  std::vector<char*> environment;
  std::vector<std::string> entries = plan.environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const pid_t parent = getpid();
  const pid_t program = fork();
  if (program < 0) {
    if (errno == EAGAIN) {  // out of processes: as good as full
      writeAll(1, fullLine());
      logLine("full, " + client + " refused: no process left");
      return 0;
    }
    writeAll(2, doorErrorLine(std::string("fork: ") + std::strerror(errno)));
    return 1;
  }
  if (program == 0) becomeProgram(oldMask, environment.data(), parent, recording);

  DoorClock clock(now(), plan.settings.seconds,
                  terminal ? std::optional<long>(plan.settings.idleSeconds) : std::nullopt);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(program, &status, WNOHANG);
    if (done == program) break;
    if (done < 0 && errno != EINTR) return 1;
    ClockStep step = clock.next(now(), idleFor(terminal));
    if (step.send) kill(program, signalNumber(*step.send));
    timespec timeout{};
    if (step.wait) {
      timeout.tv_sec = static_cast<time_t>(*step.wait);
      timeout.tv_nsec = static_cast<long>((*step.wait - static_cast<double>(timeout.tv_sec)) * 1e9);
    }
    siginfo_t info{};
    const int number = sigtimedwait(&taken, &info, step.wait ? &timeout : nullptr);
    if (number == SIGHUP || number == SIGTERM) {
      step = clock.passOn(now(), number == SIGHUP ? Signal::Hangup : Signal::Terminate,
                          idleFor(terminal));
      if (step.send) kill(program, signalNumber(*step.send));
    }
  }
  const std::optional<Closing> closing = clock.closing();
  if (terminal && (closing || recording.on)) tcsetattr(0, TCSANOW, &modes);
  if (closing) {
    writeAll(1, "\n" + std::string(closingLine(*closing)));
    logLine(*closing == Closing::Cap ? "closed, " + client + ": the conversation's cap of " +
                                           std::to_string(plan.settings.seconds) + " s"
                                     : "closed, " + client + ": no key for " +
                                           std::to_string(plan.settings.idleSeconds) + " s");
  }
  // The player is told their recording's short name, which the operator
  // finds it by.
  if (recording.on) writeAll(1, recordedLine(recording.shortName));
  return exitStatusOf(WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : 0,
                      WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  const Plan plan = planDoor(arguments, environment);
  switch (plan.action) {
    case Action::Converse: return converse(plan);
    case Action::BadSetting: writeAll(1, plan.message); return plan.exitStatus;
    case Action::RefuseCommand:
    case Action::Usage: writeAll(2, plan.message); return plan.exitStatus;
  }
  return 1;
}

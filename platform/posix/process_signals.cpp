// The process's signal handlers, the flags they note and the emergency
// restore they fall back on.
#include "platform/posix/process_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tilkicano {

namespace {

// What the emergency path gives back, in plain storage that a signal handler
// may read.
struct EmergencyRecord {
  volatile sig_atomic_t modesOwed = 0;  // the saved modes must be put back
  volatile sig_atomic_t bytesOwed = 0;  // the restore bytes must be written
  int modeCount = 0;
  SavedModes saved[2] = {};
  int outputFd = -1;
  char bytes[256] = {};
  std::size_t length = 0;
};

EmergencyRecord emergencyRecord;

volatile sig_atomic_t endingSignal = 0;  // SIGTERM or SIGHUP, 0 for none
volatile sig_atomic_t stopAsked = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t breakAsked = 0;

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

void noteSignal(int signal) {
  switch (signal) {
    case SIGINT: breakAsked = 1; break;
    case SIGTSTP: stopAsked = 1; break;
    case SIGCONT: continued = 1; break;
    case SIGWINCH: resized = 1; break;
    default: endingSignal = signal; break;
  }
}

// Writes all bytes, retrying after signals; gives up on any other error.
// Async-signal-safe.
void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The restore bytes, then the saved modes, each at most once.
// Async-signal-safe.
void emergencyRestore() {
  EmergencyRecord& r = emergencyRecord;
  if (r.bytesOwed) {
    r.bytesOwed = 0;
    writeAll(r.outputFd, r.bytes, r.length);
  }
  if (r.modesOwed) {
    r.modesOwed = 0;
    for (int i = 0; i < r.modeCount; ++i) {
      // TCSADRAIN waits for the output to drain, and a signal may cut that
      // wait short before the modes are set.
      while (tcsetattr(r.saved[i].fd, TCSADRAIN, &r.saved[i].modes) != 0 && errno == EINTR) {
      }
    }
  }
}

void emergency(int signal) {
  // SA_RESETHAND has put the default action back; the signal raised here is
  // delivered with it as soon as this handler returns.
  emergencyRestore();
  raise(signal);
}

void installOrStop(int signal, const struct sigaction& action) {
  if (sigaction(signal, &action, nullptr) != 0) {
    std::fprintf(stderr, "tilkicano: cannot handle signal %d: %s\n", signal, std::strerror(errno));
    std::abort();
  }
}

}  // namespace

ProcessSignals& ProcessSignals::install() {
  static bool installed = false;
  if (installed) {
    std::fputs("tilkicano: the process signals are installed twice\n", stderr);
    std::abort();
  }
  installed = true;
  static ProcessSignals signals;

  std::atexit(emergencyRestore);
  struct sigaction noted {};
  noted.sa_handler = noteSignal;
  sigfillset(&noted.sa_mask);
  noted.sa_flags = 0;  // no SA_RESTART: a sleeping wait or read wakes up
  for (int signal : kNotedSignals) installOrStop(signal, noted);
  struct sigaction fatal {};
  fatal.sa_handler = emergency;
  sigfillset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (int signal : kFatalSignals) installOrStop(signal, fatal);
  return signals;
}

sigset_t ProcessSignals::notedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kNotedSignals) sigaddset(&set, s);
  return set;
}

bool ProcessSignals::pending() const {
  return endingSignal != 0 || stopAsked != 0 || continued != 0 || resized != 0 || breakAsked != 0;
}

void ProcessSignals::endIfAsked(SignalActions& actions) {
  const int signal = endingSignal;
  if (signal == 0) return;
  actions.giveBack();
  emergencyRestore();  // whatever the actions left owed
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the process
}

void ProcessSignals::checkpoint(SignalActions& actions) {
  endIfAsked(actions);
  if (stopAsked) {
    stopAsked = 0;
    actions.giveBack();
    raise(SIGSTOP);  // here the process rests until SIGCONT
    continued = 1;
  }
  if (continued) {
    continued = 0;
    resized = 0;  // the repaint below draws the whole screen anyway
    actions.takeBack();
    actions.repaint();
  }
  if (resized) {
    resized = 0;
    actions.repaint();
  }
}

bool ProcessSignals::takeBreak() {
  if (!breakAsked) return false;
  breakAsked = 0;
  return true;
}

void ProcessSignals::prepareEmergency(std::span<const SavedModes> modes, int outputFd,
                                      std::string_view bytes) {
  EmergencyRecord& r = emergencyRecord;
  r.modesOwed = 0;
  r.bytesOwed = 0;
  r.modeCount = static_cast<int>(std::min(modes.size(), std::size(r.saved)));
  std::copy_n(modes.begin(), r.modeCount, r.saved);
  r.outputFd = outputFd;
  r.length = std::min(bytes.size(), sizeof r.bytes);
  std::memcpy(r.bytes, bytes.data(), r.length);
}

void ProcessSignals::oweModes(bool owed) {
  emergencyRecord.modesOwed = owed && emergencyRecord.modeCount > 0;
}

void ProcessSignals::oweBytes(bool owed) {
  emergencyRecord.bytesOwed = owed && emergencyRecord.outputFd >= 0 && emergencyRecord.length > 0;
}

}  // namespace tilkicano

// The POSIX platform's terminal: file descriptors, termios, the terminal's
// size and the signals.
//
// Signals and what becomes of them:
//   SIGINT            noted; the keyboard hands out a Break key (exit 0)
//   SIGTERM, SIGHUP   noted; in normal context the terminal is given back and
//                     the process ends by that signal, default action
//   SIGTSTP           noted; in normal context the terminal is given back and
//                     the process stops (SIGSTOP)
//   SIGCONT           noted; in normal context raw mode is taken back and the
//                     screen repainted
//   SIGWINCH          left alone (ignored): the size read at start holds
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT,
//   SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2
//                     the emergency path, inside the handler: the prepared
//                     restore bytes, the saved modes, then the signal again
//                     with its default action
#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tilkicano {

namespace {

// What giveBack() needs, in plain storage that a signal handler may read.
struct SavedTerminal {
  volatile sig_atomic_t modesChanged = 0;  // the saved modes must be put back
  volatile sig_atomic_t bytesOwed = 0;     // the restore bytes must be written
  int modeCount = 0;
  int modeFds[2] = {-1, -1};
  termios saved[2] = {};
  int outputFd = -1;  // the output terminal; -1 when the output is not one
  char bytes[256] = {};
  std::size_t length = 0;
};

SavedTerminal savedTerminal;

volatile sig_atomic_t endingSignal = 0;  // SIGTERM or SIGHUP, 0 for none
volatile sig_atomic_t stopAsked = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t breakAsked = 0;

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

void noteSignal(int signal) {
  switch (signal) {
    case SIGINT: breakAsked = 1; break;
    case SIGTSTP: stopAsked = 1; break;
    case SIGCONT: continued = 1; break;
    default: endingSignal = signal; break;
  }
}

void emergency(int signal) {
  // SA_RESETHAND has put the default action back; the signal raised here is
  // delivered with it as soon as this handler returns.
  PosixTerminal::giveBack();
  raise(signal);
}

// Writes all bytes, retrying after signals; gives up on any other error.
// Async-signal-safe.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

sigset_t notedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kNotedSignals) sigaddset(&set, s);
  return set;
}

// Raw mode: every key as bytes, nothing echoed, output verbatim. PARMRK
// stays on so that a BREAK (Ctrl-Break on the Linux console) reads as the
// marker FF 00 00, which the decoder takes as a break; without it a BREAK
// reads as a plain NUL. A real FF byte would arrive doubled, which UTF-8
// input never holds.
termios rawModes(termios t) {
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK);
  t.c_iflag |= PARMRK;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// A terminal that is only written to: line feeds stay line feeds, and what
// someone types there is not echoed over the screen.
termios outputModes(termios t) {
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return t;
}

bool sameDevice(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

void giveBackAtExit() { PosixTerminal::giveBack(); }

}  // namespace

// --- FdWriter --------------------------------------------------------------

FdWriter::FdWriter(int fd, std::function<void()> interrupted)
    : fd_(fd), interrupted_(std::move(interrupted)) {}

void FdWriter::write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0 && !broken_) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        if (interrupted_) interrupted_();
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd pfd{fd_, POLLOUT, 0};
        if (poll(&pfd, 1, -1) < 0 && errno == EINTR && interrupted_) interrupted_();
        continue;
      }
      broken_ = true;  // the output is gone; nothing more can be shown
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// --- FdByteSource ----------------------------------------------------------

FdByteSource::FdByteSource(PosixTerminal& terminal, int fd) : terminal_(terminal), fd_(fd) {}

long long FdByteSource::monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool FdByteSource::breakRequested() {
  terminal_.actOnSignals();
  return terminal_.takeBreak();
}

ByteSource::Got FdByteSource::read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) {
  n = 0;
  // The signals stay blocked from the last look at their flags until ppoll
  // sleeps, so none can slip in between and leave the wait unwoken.
  const sigset_t noted = notedSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &noted, &previous);
  if (PosixTerminal::signalsPending()) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return Got::Interrupted;
  }
  pollfd pfd{fd_, POLLIN, 0};
  timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  const int ready = ppoll(&pfd, 1, timeoutMs < 0 ? nullptr : &timeout, &previous);
  const int pollError = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  if (ready < 0) return (pollError == EINTR || pollError == EAGAIN) ? Got::Interrupted : Got::End;
  if (ready == 0) return Got::Silence;
  if (pfd.revents & POLLNVAL) return Got::End;
  const ssize_t got = ::read(fd_, into.data(), into.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Got::Interrupted;
  if (got <= 0) return Got::End;  // end of the file or pipe, or a terminal that hung up
  n = static_cast<std::size_t>(got);
  return Got::Bytes;
}

// --- PosixTerminal ---------------------------------------------------------

PosixTerminal::PosixTerminal() : PosixTerminal(Options{}) {}

PosixTerminal::PosixTerminal(Options options)
    : options_(options),
      inputIsTerminal_(isatty(options.inputFd) == 1),
      outputIsTerminal_(isatty(options.outputFd) == 1),
      writer_(options.outputFd, [] { PosixTerminal::endIfAsked(); }),
      source_(*this, options.inputFd),
      keyboard_(source_, KeyDecoder::Options{.lineFeedIsEnter = !inputIsTerminal_,
                                             .family = keyFamilyOf(std::getenv("TERM"))}) {
  if (outputIsTerminal_) {
    winsize size{};
    if (ioctl(options_.outputFd, TIOCGWINSZ, &size) == 0) {
      if (size.ws_col > 0) width_ = std::min<int>(size.ws_col, 1000);
      if (size.ws_row > 0) height_ = std::clamp<int>(size.ws_row, 2, 1000);
    }
  }

  SavedTerminal& s = savedTerminal;
  s.modeCount = 0;
  s.outputFd = outputIsTerminal_ ? options_.outputFd : -1;
  if (inputIsTerminal_ && tcgetattr(options_.inputFd, &s.saved[s.modeCount]) == 0) {
    s.modeFds[s.modeCount++] = options_.inputFd;
  }
  if (outputIsTerminal_ && !(inputIsTerminal_ && sameDevice(options_.inputFd, options_.outputFd)) &&
      tcgetattr(options_.outputFd, &s.saved[s.modeCount]) == 0) {
    s.modeFds[s.modeCount++] = options_.outputFd;
  }

  if (options_.handleSignals) {
    static bool atexitHooked = false;
    if (!atexitHooked) {
      std::atexit(giveBackAtExit);
      atexitHooked = true;
    }
    struct sigaction noted {};
    noted.sa_handler = noteSignal;
    sigfillset(&noted.sa_mask);
    noted.sa_flags = 0;  // no SA_RESTART: a sleeping wait or read wakes up
    for (int signal : kNotedSignals) sigaction(signal, &noted, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = emergency;
    sigfillset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    for (int signal : kFatalSignals) sigaction(signal, &fatal, nullptr);
  }
  takeRawMode();
}

PosixTerminal::~PosixTerminal() {
  giveBack();
  if (options_.handleSignals) {
    for (int signal : kNotedSignals) std::signal(signal, SIG_DFL);
    for (int signal : kFatalSignals) std::signal(signal, SIG_DFL);
  }
}

void PosixTerminal::takeRawMode() {
  SavedTerminal& s = savedTerminal;
  for (int i = 0; i < s.modeCount; ++i) {
    const int fd = s.modeFds[i];
    const termios modes = (inputIsTerminal_ && fd == options_.inputFd) ? rawModes(s.saved[i])
                                                                       : outputModes(s.saved[i]);
    // TCSANOW: keys typed so far stay queued.
    while (tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
  }
  if (s.modeCount > 0) s.modesChanged = 1;
}

void PosixTerminal::setRestoreBytes(std::string_view bytes) {
  SavedTerminal& s = savedTerminal;
  if (s.outputFd < 0) return;
  s.bytesOwed = 0;
  s.length = std::min(bytes.size(), sizeof s.bytes);
  std::memcpy(s.bytes, bytes.data(), s.length);
  s.bytesOwed = 1;
  restoreArmed_ = true;
}

void PosixTerminal::screenGivenBack() {
  restoreArmed_ = false;
  savedTerminal.bytesOwed = 0;
}

void PosixTerminal::giveBack() {
  SavedTerminal& s = savedTerminal;
  if (s.bytesOwed) {
    s.bytesOwed = 0;
    writeAll(s.outputFd, s.bytes, s.length);
  }
  if (s.modesChanged) {
    s.modesChanged = 0;
    for (int i = 0; i < s.modeCount; ++i) {
      // TCSADRAIN waits for the output to drain, and a signal may cut that
      // wait short before the modes are set.
      while (tcsetattr(s.modeFds[i], TCSADRAIN, &s.saved[i]) != 0 && errno == EINTR) {
      }
    }
  }
}

bool PosixTerminal::signalsPending() {
  return endingSignal != 0 || stopAsked != 0 || continued != 0 || breakAsked != 0;
}

void PosixTerminal::endIfAsked() {
  const int signal = endingSignal;
  if (signal == 0) return;
  giveBack();
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the process
}

void PosixTerminal::actOnSignals() {
  endIfAsked();
  if (stopAsked) {
    stopAsked = 0;
    giveBack();
    raise(SIGSTOP);  // here the process rests until SIGCONT
    continued = 1;
  }
  if (continued) {
    continued = 0;
    // The shell may have put its own modes on the terminal meanwhile.
    takeRawMode();
    if (restoreArmed_) savedTerminal.bytesOwed = 1;
    if (onContinue_) onContinue_();
  }
}

bool PosixTerminal::takeBreak() {
  if (!breakAsked) return false;
  breakAsked = 0;
  return true;
}

}  // namespace tilkicano

// The POSIX platform's terminal: file descriptors, termios and the
// terminal's size.
#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace tilkicano {

namespace {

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

}  // namespace

bool cursorMoves(std::string_view term) { return !term.empty() && term != "dumb"; }

// --- FdWriter --------------------------------------------------------------

FdWriter::FdWriter(int fd, std::function<void()> checkpoint)
    : fd_(fd), checkpoint_(std::move(checkpoint)) {}

void FdWriter::write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0 && !broken_) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        if (checkpoint_) checkpoint_();
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd pfd{fd_, POLLOUT, 0};
        if (poll(&pfd, 1, -1) < 0 && errno == EINTR && checkpoint_) checkpoint_();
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

long long FdByteSource::monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool FdByteSource::checkpoint() { return checkpoint_ && checkpoint_(); }

ByteSource::Got FdByteSource::read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) {
  n = 0;
  // The signals stay blocked from the last look at their flags until ppoll
  // sleeps, so none can slip in between and leave the wait unwoken.
  const sigset_t noted = ProcessSignals::notedSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &noted, &previous);
  if (pending_ && pending_()) {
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

PosixTerminal::Options PosixTerminal::Options::fromEnvironment() {
  Options options;
  const char* term = std::getenv("TERM");
  options.term = term != nullptr ? term : "";
  const char* noColour = std::getenv("NO_COLOR");
  options.noColour = noColour != nullptr && noColour[0] != '\0';
  return options;
}

PosixTerminal::PosixTerminal() : PosixTerminal(Options::fromEnvironment()) {}

PosixTerminal::PosixTerminal(Options options)
    : options_(std::move(options)),
      inputIsTerminal_(isatty(options_.inputFd) == 1),
      outputIsTerminal_(isatty(options_.outputFd) == 1),
      drawsScreen_(outputIsTerminal_ && !options_.plain && cursorMoves(options_.term)),
      rawInput_(inputIsTerminal_ && !options_.plain && cursorMoves(options_.term)),
      writer_(options_.outputFd),
      source_(options_.inputFd),
      keyboard_(source_, KeyDecoder::Options{.lineFeedIsEnter = !rawInput_,
                                             .family = keyFamilyOf(options_.term.c_str())}) {
  echoesAnswers_ = inputIsTerminal_ && !rawInput_ && outputIsTerminal_ &&
                   sameDevice(options_.inputFd, options_.outputFd);
  if (drawsScreen_) {
    winsize size{};
    if (ioctl(options_.outputFd, TIOCGWINSZ, &size) == 0) {
      if (size.ws_col > 0) width_ = std::min<int>(size.ws_col, 1000);
      if (size.ws_row > 0) height_ = std::clamp<int>(size.ws_row, 2, 1000);
    }
  }
  // A terminal that cannot move its cursor keeps its modes; otherwise the
  // input goes raw and an output terminal of its own stops echoing, from
  // takeBack() on, once whoever owns the screen can give them back.
  if (rawInput_ && tcgetattr(options_.inputFd, &saved_[changedCount_].modes) == 0) {
    saved_[changedCount_++].fd = options_.inputFd;
  }
  if (drawsScreen_ && !(rawInput_ && sameDevice(options_.inputFd, options_.outputFd)) &&
      tcgetattr(options_.outputFd, &saved_[changedCount_].modes) == 0) {
    saved_[changedCount_++].fd = options_.outputFd;
  }
}

PosixTerminal::~PosixTerminal() { giveBack(); }

void PosixTerminal::takeBack() {
  for (int i = 0; i < changedCount_; ++i) {
    const SavedModes& s = saved_[i];
    const termios modes =
        s.fd == options_.inputFd && rawInput_ ? rawModes(s.modes) : outputModes(s.modes);
    // TCSANOW: keys typed so far stay queued.
    while (tcsetattr(s.fd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
  }
  if (changedCount_ > 0) modesChanged_ = true;
}

void PosixTerminal::giveBack() {
  if (!modesChanged_) return;
  modesChanged_ = false;
  for (int i = 0; i < changedCount_; ++i) {
    // TCSADRAIN waits for the output to drain, and a signal may cut that
    // wait short before the modes are set.
    while (tcsetattr(saved_[i].fd, TCSADRAIN, &saved_[i].modes) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace tilkicano

/*
 * Drives a program on a new pseudo-terminal as its user would and times it from outside. The main
 * loop types a key when the cursor is shown and no echo is outstanding, then polls and reads the
 * master side. Each chunk read goes to TerminalText, which tells when a key is awaited, and to
 * MiniTerminal, whose screen the scripted user reads to choose an answer. A failure text set in
 * the loop gets the child killed before it is reaped; otherwise the exit status and the transcript
 * decide whether the run completed.
 */
#include "bench/pty_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>

#include "bench/monotonic.h"
#include "bench/terminal_text.h"
#include "bench/typed_keys.h"
#include "testing/mini_terminal.h"
#include "testing/scripted_user.h"

namespace tilkicano::bench {

namespace {

// How long the driver waits for output before it decides.
constexpr int kEchoTimeoutMs = 2000;      // a key must be echoed within this
constexpr int kSilenceTimeoutMs = 30000;  // the longest pause is well below a second
constexpr double kSettledSeconds = 0.2;   // cursor shown and quiet: a key is awaited
constexpr int kMostAnswers = 400;

// write() may take only part of the bytes: after 2 of 3, the loop goes on with the last one. A
// result of 0 counts as failure, so the loop cannot turn without progress.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A spinning wait: an empty counting loop that never sleeps, for as long as
// the program runs.
void spin(const std::atomic<bool>& stop, double& cpuSeconds, double& wallSeconds) {
  // This clock counts the calling thread alone, so it has to be read in here, not by the driver.
  const double cpuStart = secondsOf(CLOCK_THREAD_CPUTIME_ID);
  const double wallStart = monotonicSeconds();
  volatile unsigned long passes = 0;
  while (!stop.load(std::memory_order_relaxed)) passes = passes + 1;
  // Plain doubles, stored once after the loop: the caller may read them only after join().
  cpuSeconds = secondsOf(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  wallSeconds = monotonicSeconds() - wallStart;
}

// Counts bytes: of a 300-byte transcript, bytes 180 to 299 remain. Line feeds become '|' so that a
// failure text stays on one line.
std::string lastWords(const std::string& transcript) {
  constexpr std::size_t kShown = 120;
  std::string tail =
      transcript.size() > kShown ? transcript.substr(transcript.size() - kShown) : transcript;
  for (char& c : tail) {
    if (c == '\n') c = '|';
  }
  return tail;
}

// The peak resident memory of a running process's own image.
long ownPeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the blanks after the six-character label and stops at the unit: "VmHWM:  5120 kB"
    // gives 5120.
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The last line of the script, wherever line feeds fall between its letters.
bool saidLastLine(std::string transcript) {
  // The parameter is a copy, so erasing leaves the caller's transcript whole; "eeeeyval\nlah."
  // still matches.
  std::erase(transcript, '\n');
  return transcript.find("eeeeyvallah.") != std::string::npos;
}

// The terminal's screen as the scripted user reads it.
SeenScreen seenOn(const MiniTerminal& terminal) {
  SeenScreen seen;
  for (int row = 1; row <= terminal.height(); ++row) seen.rows.push_back(terminal.rowText(row));
  seen.row = terminal.row;
  return seen;
}

}  // namespace

PtyRun runInPty(const PtyRunOptions& options) {
  PtyRun run;
  // Everything the child needs is made before the fork; after it, only exec.
  std::vector<std::string> words = {options.program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `words`, which must not change from here until exec.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string term = "TERM=xterm-256color";
  // The child gets TERM as its whole environment and inherits no other variable.
  char* envp[] = {term.data(), nullptr};
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;

  const double start = monotonicSeconds();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    run.failure = "forkpty failed";
    return run;
  }
  if (pid == 0) {
    execve(argv[0], argv.data(), envp);
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the parent; 127 is turned into "cannot start" below.
    _exit(127);
  }

  std::atomic<bool> stop{false};
  std::thread spinner;
  // Started after the fork, so the child is forked before this thread exists.
  if (options.withSpinner) {
    spinner = std::thread(spin, std::cref(stop), std::ref(run.spinCpuSeconds),
                          std::ref(run.spinWallSeconds));
  }

  TerminalText screen;
  MiniTerminal shown(size.ws_col, size.ws_row);  // what the user reads
  ScriptedUser user(ScriptedUser::thorough());
  std::deque<TypedKey> keys;
  long handledShows = 0;
  bool awaitingEcho = false;
  double keySentAt = 0.0;
  double lastOutputAt = start;
  char buffer[1 << 16];

  for (;;) {
    double now = monotonicSeconds();
    if (now - start > options.timeLimitSeconds) {
      run.failure = "time limit reached";
      break;
    }
    const bool waiting = screen.cursorShown() && !screen.handedBack();
    // Lets a key go out without a new cursor show: with a key sent at 5.00 s and output at 5.01 s,
    // it holds after 5.21 s. Output must be newer than the last key, so nothing is typed ahead
    // after an Enter.
    const bool settled = now - lastOutputAt > kSettledSeconds && lastOutputAt > keySentAt;
    if (!awaitingEcho && waiting && (screen.shows() > handledShows || settled)) {
      if (keys.empty()) {
        // Sampled while the child lives, since its /proc entry is gone once it is reaped.
        run.ownPeakKiB = std::max(run.ownPeakKiB, ownPeakKiB(pid));
        if (user.answers() >= kMostAnswers) {
          run.failure = "no end after " + std::to_string(kMostAnswers) + " answers";
          break;
        }
        for (TypedKey& key : typedKeys(user.answer(seenOn(shown)).keys)) {
          keys.push_back(std::move(key));
        }
      }
      const TypedKey key = keys.front();
      keys.pop_front();
      // Marks the shows so far as used: typed at 7 shows, the next key needs an 8th or a settled
      // screen.
      handledShows = screen.shows();
      keySentAt = monotonicSeconds();
      if (!writeAll(master, key.bytes)) {
        run.failure = "cannot write to the terminal";
        break;
      }
      ++run.keys;
      awaitingEcho = key.echoed;
    }

    pollfd ready{master, POLLIN, 0};
    const int timeoutMs = awaitingEcho ? kEchoTimeoutMs
                          : waiting    ? static_cast<int>(kSettledSeconds * 1000)
                                       : kSilenceTimeoutMs;
    const int polled = poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      if (awaitingEcho) {
        run.failure = "no echo within 2 s after: " + lastWords(screen.transcript());
        break;
      }
      if (waiting) continue;  // settled now: the next pass types
      run.failure = "silent for 30 s after: " + lastWords(screen.transcript());
      break;
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program has closed its terminal
    now = monotonicSeconds();
    // The first chunk after the key ends the timing; output after Enter is not counted as an echo.
    if (awaitingEcho) {
      run.echoMicros.push_back((now - keySentAt) * 1e6);
      awaitingEcho = false;
    }
    lastOutputAt = now;
    run.bytesRead += n;
    screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    shown.write(std::string_view(buffer, static_cast<std::size_t>(n)));
  }

  // Without the kill, wait4 could block for as long as the stuck program runs.
  if (!run.failure.empty()) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.wallSeconds = monotonicSeconds() - start;
  stop = true;
  // Must come before the return: the thread writes into `run`, and destroying a joinable
  // std::thread terminates the process.
  if (spinner.joinable()) spinner.join();
  close(master);

  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.maxRssKiB = usage.ru_maxrss;
  run.answers = user.answers();
  run.transcript = screen.transcript();
  if (run.failure.empty()) {
    // Tested first, because 127 would also match the nonzero status below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      run.failure = "cannot start " + options.program;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      run.failure = "the program did not exit with status 0";
    } else if (!saidLastLine(screen.transcript())) {
      run.failure = "ended before the last line: " + lastWords(screen.transcript());
    }
  }
  run.completed = run.failure.empty();
  return run;
}

std::vector<double> measurePtyEchoFloor(int samples) {
  std::vector<double> micros;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return micros;
  // Byte by byte, echoed by the line discipline.
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_lflag |= ECHO;
  // Without ICANON a byte is readable on the slave at once; otherwise the read there would wait
  // for a line end.
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(slave, TCSANOW, &modes);
  char byte = 'k';
  for (int i = 0; i < samples; ++i) {
    const double sentAt = monotonicSeconds();
    if (!writeAll(master, std::string_view(&byte, 1))) break;
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, kEchoTimeoutMs) != 1) break;
    char echo = 0;
    if (::read(master, &echo, 1) != 1) break;
    micros.push_back((monotonicSeconds() - sentAt) * 1e6);
    if (::read(slave, &echo, 1) != 1) break;  // the input side, so nothing piles up
  }
  close(slave);
  close(master);
  return micros;
}

long emptyProcessMaxRssKiB() {
  // Forked and replaced like the program under forkpty.
  char name[] = "true";
  char* argv[] = {name, nullptr};
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    // Searches PATH for the bare name, unlike the execve above.
    execvp(name, argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return usage.ru_maxrss;
}

}  // namespace tilkicano::bench

// The door shell: the login shell of the door's account, run by the door's
// sshd inside its chroot. A login runs the program under limits, in the
// terminal's foreground process group so that the kernel's SIGHUP and
// SIGWINCH reach it; a client's command runs nothing. The decisions are in
// door_plan.h; this file only carries them out.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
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

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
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

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The child: the door shell's signal settings undone, the limits set, the
// program in its place. Only async-signal-safe calls after fork.
[[noreturn]] void becomeProgram(const sigset_t& oldMask, char* const* environment,
                                const Recording& recording) {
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
  char name[] = "tilkicano", record[] = "--record";
  char* const plain[] = {name, nullptr};
  char* const recorded[] = {name, record, const_cast<char*>(recording.path.c_str()), nullptr};
  char* const* argv = recording.on ? recorded : plain;
  execve(TILKICANO_DOOR_PROGRAM, argv, environment);
  constexpr std::string_view failed = "door: the program cannot be started\n";
  (void)!write(2, failed.data(), failed.size());
  _exit(127);
}

constexpr int kFull = -2;

// Binds the first free abstract socket of the door's places: its descriptor,
// kFull when every place is taken, -1 on another error.
int takePlace(const Plan& plan) {
  for (long index = 0; index < plan.settings.maxConversations; ++index) {
    const std::string name = placeName(plan.sshConnection, index);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] == 0: abstract
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    const int error = errno;
    close(fd);
    if (error != EADDRINUSE) {
      errno = error;
      return -1;
    }
  }
  return kFull;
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

  // A place of the door, held until this process ends; the program does not
  // inherit it.
  const int place = takePlace(plan);
  if (place == kFull) {
    writeAll(1, fullLine());
    return 0;
  }
  if (place < 0) {
    writeAll(2, std::string("door: cannot take a place: ") + std::strerror(errno) + "\n");
    return 1;
  }

  // With recording on, the player reads that it is, before the program
  // clears the screen.
  const Recording recording = beginRecording(place);
  if (!recording.bad.empty()) {
    writeAll(1, brokenLine(recording.bad));
    return 1;
  }
  if (recording.on) {
    writeAll(1, noticeLine());
    sleep(kNoticeSeconds);
  }

  std::vector<char*> environment;
  std::vector<std::string> entries = plan.environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const pid_t program = fork();
  if (program < 0) {
    if (errno == EAGAIN) {  // out of processes: as good as full
      writeAll(1, fullLine());
      return 0;
    }
    writeAll(2, std::string("door: fork: ") + std::strerror(errno) + "\n");
    return 1;
  }
  if (program == 0) becomeProgram(oldMask, environment.data(), recording);

  const double cap = now() + static_cast<double>(plan.settings.seconds);
  double killAt = 0;  // none yet
  bool hungUp = false;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(program, &status, WNOHANG);
    if (done == program) {
      return exitStatusOf(WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : 0,
                          WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (done < 0 && errno != EINTR) return 1;
    const double t = now();
    if (!hungUp && t >= cap) {
      kill(program, SIGHUP);  // the program gives the terminal back and ends
      hungUp = true;
      if (killAt == 0) killAt = t + kGraceSeconds;
    }
    if (killAt != 0 && t >= killAt) {
      kill(program, SIGKILL);
      killAt = t + 3600;  // nothing more to send
    }
    double next = hungUp ? killAt : cap;
    if (killAt != 0 && killAt < next) next = killAt;
    const double wait = next - t > 0 ? next - t : 0;
    timespec timeout{
        static_cast<time_t>(wait),
        static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
    siginfo_t info{};
    const int number = sigtimedwait(&taken, &info, &timeout);
    if (number == SIGHUP || number == SIGTERM) {
      kill(program, number);
      if (killAt == 0) killAt = now() + kGraceSeconds;
    }
  }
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

// The door shell: the login shell of the door's account, run by the door's
// sshd inside its chroot. A login runs the program under limits, in the
// terminal's foreground process group so that the kernel's SIGHUP and
// SIGWINCH reach it; a client's command runs nothing. The decisions are in
// door_plan.h; this file only carries them out.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"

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
[[noreturn]] void becomeProgram(const sigset_t& oldMask, char* const* environment) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int number : {SIGINT, SIGWINCH, SIGQUIT, SIGPIPE}) sigaction(number, &standard, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  for (const Limit& limit : programLimits()) {
    const rlimit value{static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
    if (setrlimit(resourceNumber(limit.resource), &value) != 0) _exit(126);
  }
  char name[] = "tilkicano";
  char* const argv[] = {name, nullptr};
  execve(TILKICANO_DOOR_PROGRAM, argv, environment);
  constexpr std::string_view failed = "door: the program cannot be started\n";
  (void)!write(2, failed.data(), failed.size());
  _exit(127);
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

  rlimit processes{};
  getrlimit(RLIMIT_NPROC, &processes);
  const rlim_t wanted = static_cast<rlim_t>(ownProcessLimit(plan.settings.maxConversations));
  processes.rlim_cur = processes.rlim_max == RLIM_INFINITY || wanted < processes.rlim_max
                           ? wanted
                           : processes.rlim_max;
  setrlimit(RLIMIT_NPROC, &processes);

  std::vector<char*> environment;
  std::vector<std::string> entries = plan.environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const pid_t program = fork();
  if (program < 0) {
    if (errno == EAGAIN) {
      writeAll(1, fullLine());
      return 0;
    }
    writeAll(2, std::string("door: fork: ") + std::strerror(errno) + "\n");
    return 1;
  }
  if (program == 0) becomeProgram(oldMask, environment.data());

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

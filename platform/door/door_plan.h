// The door shell's decisions, apart from the system calls that carry them
// out: what to do with the arguments and the environment sshd gave it, the
// places that cap the live conversations, the limits it sets on the program,
// and the lines it writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilkicano::door {

/// The settings the door's sshd hands over with SetEnv. A client cannot set
/// them: the door's sshd accepts only NO_COLOR from a client.
struct Settings {
  long maxConversations = 200;  // TILKICANO_DOOR_MAX
  long seconds = 1800;          // TILKICANO_DOOR_SECONDS, the whole conversation's cap
};

inline constexpr std::string_view kMaxVariable = "TILKICANO_DOOR_MAX";
inline constexpr std::string_view kSecondsVariable = "TILKICANO_DOOR_SECONDS";
inline constexpr long kMaxConversationsLimit = 100000;
inline constexpr long kSecondsLimit = 7 * 24 * 3600;

enum class Action {
  Converse,       // a login shell: run the conversation
  RefuseCommand,  // a client's command (`-c COMMAND`): run nothing
  Usage,          // started some other way, not by sshd
  BadSetting,     // the door's own configuration is wrong
};

struct Plan {
  Action action = Action::Usage;
  Settings settings;
  /// The program's environment: sshd's, less the door's own settings.
  std::vector<std::string> environment;
  /// SSH_CONNECTION as sshd set it (passed on to the program too).
  std::string sshConnection;
  /// What to write (to the standard output for the conversation's lines, to
  /// the standard error for a refusal) and the exit status, unless the
  /// conversation runs.
  std::string message;
  int exitStatus = 0;
};

/// What to do, given the whole argument vector (argv[0] included) and the
/// environment as NAME=VALUE entries.
Plan planDoor(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment);

/// The name of the abstract local socket that holds place `index` of the
/// door (places 0 to max - 1). Live conversations hold one place each, for
/// as long as their door shell lives; a newcomer that finds every place
/// taken reads the full line. The name carries the door's port from
/// SSH_CONNECTION ("CLIENT PORT SERVER PORT", set by sshd, not by the
/// client), and abstract sockets belong to one network namespace, so doors
/// on one machine keep their places apart although they share the account.
std::string placeName(std::string_view sshConnection, long index);

/// A resource limit set, soft and hard alike, on the program before exec.
enum class Resource { AddressSpace, ProcessorSeconds, CoreFile, FileSize, OpenFiles, Processes };
struct Limit {
  Resource resource;
  unsigned long long value;
};
/// The program's limits: memory, processor time, no core file, no file
/// written, a few descriptors and no process of its own.
std::vector<Limit> programLimits();

/// After the whole-conversation cap the program gets SIGHUP, and SIGKILL
/// this long after it (or after a forwarded SIGHUP or SIGTERM) if it has not
/// ended.
inline constexpr int kGraceSeconds = 5;

/// The door shell's exit status: the program's own, or 128 + the signal that
/// ended it.
int exitStatusOf(bool exited, int code, int signal);

/// The line a newcomer reads when the door is full; the door shell then ends
/// with status 0.
std::string_view fullLine();

}  // namespace tilkicano::door

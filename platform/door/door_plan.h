// The door shell's decisions, apart from the system calls that carry them
// out: what to do with the arguments and the environment sshd gave it, who
// may take one of the door's places, the limits it sets on the program, its
// clock over a conversation, and the lines it writes and logs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilkicano::door {

/// The settings the door's sshd hands over with SetEnv. A client cannot set
/// them: the door's sshd accepts only NO_COLOR from a client.
struct Settings {
  long maxConversations = 200;  // TILKICANO_DOOR_MAX
  long seconds = 1800;          // TILKICANO_DOOR_SECONDS, the whole conversation's cap
  long idleSeconds = 300;       // TILKICANO_DOOR_IDLE, in sshd's form (5m): no key for this long
  long perAddress = 3;          // TILKICANO_DOOR_PER_ADDRESS, live conversations of one address
};

inline constexpr std::string_view kMaxVariable = "TILKICANO_DOOR_MAX";
inline constexpr std::string_view kSecondsVariable = "TILKICANO_DOOR_SECONDS";
inline constexpr std::string_view kIdleVariable = "TILKICANO_DOOR_IDLE";
inline constexpr std::string_view kPerAddressVariable = "TILKICANO_DOOR_PER_ADDRESS";
inline constexpr long kMaxConversationsLimit = 100000;
inline constexpr long kSecondsLimit = 7 * 24 * 3600;

/// A time in sshd's form: a number of seconds, or numbers each followed by
/// s, m, h, d or w, added up ("5m", "1h30m", "90"); from 1 second to
/// kSecondsLimit, nothing else.
std::optional<long> durationFrom(std::string_view text);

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

/// The key under which a client's address counts against the cap per
/// address: the client's address from SSH_CONNECTION ("CLIENT PORT SERVER
/// PORT", set by sshd, not by the client), an IPv4 address as it is (an
/// IPv4-mapped IPv6 address too), an IPv6 address by its /64, which one
/// subscriber usually holds whole ("2001:db8:0:7::/64"). Anything else, which
/// sshd does not write, is "-".
std::string addressKey(std::string_view sshConnection);

/// The client's address and port from SSH_CONNECTION, for the log ("?" for
/// anything that is not an address).
std::string clientName(std::string_view sshConnection);

/// Whether a newcomer gets a place, given whether one of the door's places is
/// free and how many live conversations hold the newcomer's address key.
/// A full door says so first; then one address may hold perAddress at most.
enum class Admission { Admit, Full, AddressFull };
Admission admit(bool placeFree, long sameAddress, long perAddress);

/// The name of place `index` in the door's places folder (places 0 to
/// max - 1), and of the gate that newcomers pass one at a time.
std::string placeFile(long index);
inline constexpr std::string_view kGateFile = "gate";

/// A resource limit set, soft and hard alike, on the program before exec.
enum class Resource { AddressSpace, ProcessorSeconds, CoreFile, FileSize, OpenFiles, Processes };
struct Limit {
  Resource resource;
  unsigned long long value;
};
/// The program's limits: memory, processor time, no core file, no file
/// written, a few descriptors and no process of its own.
std::vector<Limit> programLimits();

/// After the whole-conversation cap or the idle close the program gets
/// SIGHUP, and SIGKILL this long after it (or after a forwarded SIGHUP or
/// SIGTERM) if it has not ended.
inline constexpr int kGraceSeconds = 5;

/// Why the door shell itself ended a conversation.
enum class Closing { Cap, Idle };
/// A signal for the program.
enum class Signal { Hangup, Terminate, Kill };

/// What the door shell does next while the program runs: a signal to send
/// now, if any, and how long it may then wait for the program's end or a
/// signal from sshd before it looks again (none: for as long as it takes).
struct ClockStep {
  std::optional<Signal> send;
  std::optional<double> wait;
  bool operator==(const ClockStep&) const = default;
};

/// The door shell's clock over one conversation: the whole conversation's
/// cap, the idle close, the signals sshd sends that are passed on, and the
/// grace before SIGKILL. Times are seconds on one monotonic clock; the idle
/// time is measured by the caller (idleFor) and is none where there is no
/// terminal to measure it on.
class DoorClock {
 public:
  DoorClock(double start, long capSeconds, std::optional<long> idleSeconds);

  /// What to do at `now`, with no key for at least `idleFor` seconds.
  ClockStep next(double now, std::optional<double> idleFor);
  /// sshd sent `signal` (SIGHUP or SIGTERM) at `now`: it is passed on, and
  /// the door closes nothing itself any more.
  ClockStep passOn(double now, Signal signal, std::optional<double> idleFor);
  /// Why the door closed the conversation itself, if it did.
  std::optional<Closing> closing() const { return closing_; }

 private:
  ClockStep step(double now, std::optional<double> idleFor, std::optional<Signal> send);

  double cap_;
  std::optional<long> idle_;
  std::optional<double> killAt_;
  bool ending_ = false;  // a hang-up or a termination has been sent
  bool killed_ = false;
  std::optional<Closing> closing_;
};

/// How long a terminal has had no key for sure, at `realNow` (seconds of
/// the real-time clock), from the access time of the terminal, which the
/// program's reads set. The kernel moves a terminal's times only when they
/// leave their 8-second block, so that they do not tell the timing of the
/// keys: the last read was before the end of the block the access time is
/// in. Never negative.
double keysIdleFor(double realNow, long long accessSeconds);

/// The door shell's exit status: the program's own, or 128 + the signal that
/// ended it.
int exitStatusOf(bool exited, int code, int signal);

/// The line a newcomer reads when the door is full; the door shell then ends
/// with status 0.
std::string_view fullLine();
/// The line the door shell writes when the door's own setup is wrong, with
/// what is wrong; it then ends with status 1.
std::string brokenLine(std::string_view what);
/// The line a newcomer reads when its address holds its share already; the
/// door shell ends with status 0.
std::string_view addressFullLine();
/// The line the player reads after the program, when the door closed the
/// conversation itself.
std::string_view closingLine(Closing closing);
/// The lines a client's command gets, and the door shell's usage when it
/// was not started by sshd.
std::string_view commandLine();
std::string_view usageLine();
/// The line when the program could not be started, and one of the door
/// shell's own errors (`what`: the call and the system's words).
std::string_view programFailedLine();
std::string doorErrorLine(std::string_view what);

/// With recording on, the notice the player reads before anything is
/// recorded: that the conversation is recorded and may be watched live,
/// and the keys.
std::string_view noticeLines();
/// What a key at the notice does: Enter records and goes on; q, Ctrl-C or
/// Ctrl-D leaves, and so does no key at all (none: the connection closed or
/// the idle time passed); any other key is passed over.
enum class NoticeChoice { Record, Leave, Wait };
NoticeChoice noticeChoice(std::optional<unsigned char> key);
/// The line of a player who left at the notice; nothing was recorded.
std::string_view leftLine();
/// The short name of a recording that the player is told and the operator
/// finds it by: the first hex digits of its name.
inline constexpr std::size_t kShortNameDigits = 8;
std::string shortRecordingName(std::string_view name);
/// The line after a recorded conversation, with its short name.
std::string recordedLine(std::string_view shortName);

/// The columns a line of UTF-8 takes (one a character).
std::size_t columnsOf(std::string_view line);
/// `text` with each line wrapped at word boundaries to `width` columns.
std::string fitted(std::string_view text, std::size_t width = 80);

/// One record for the journal's native socket: the door shell's name, a
/// priority of "info" and `message` (line ends made blanks).
std::string journalRecord(std::string_view message);

}  // namespace tilkicano::door

/*
 * Turns the way the door shell was started into a Plan for door_shell.cpp to carry out, and
 * supplies the place names, limits and exit status it needs afterwards. planDoor settles first
 * whether a conversation may run and only then reads the environment, so a refused start leaves
 * with default settings and no environment. The functions make no system calls and share nothing
 * but constants, so their results depend on their arguments alone.
 */
#include "platform/door/door_plan.h"

#include <optional>

namespace tilkicano::door {
namespace {

constexpr std::string_view kCommandLine =
    "Bu kapı yalnız sohbet için, komut çalıştırmaz. / "
    "This door serves only the conversation; it runs no command.\n";
constexpr std::string_view kFullLine =
    "Kapı dolu, sonra gel. / The door is full, come back later.\n";
// Has no newline, unlike its neighbours, because planDoor appends the offending entry in brackets
// and then the newline.
constexpr std::string_view kBrokenLine =
    "Kapı bozuk, sonra gel. / The door is out of order, come back later.";
constexpr std::string_view kUsage =
    "usage: this is the login shell of the door's account, started by its sshd\n";

/// A whole decimal number from 1 to `limit`, nothing else.
std::optional<long> countFrom(std::string_view text, long limit) {
  // Nine digits give at most 999999999, which fits even a 32-bit long, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > limit) return std::nullopt;
  return value;
}

}  // namespace

Plan planDoor(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment) {
  Plan plan;
  const bool loginShell = arguments.size() == 1 && !arguments[0].empty() && arguments[0][0] == '-';
  // Tested whatever argv[0] is, so "-door -c id" counts as a command too.
  const bool command = arguments.size() >= 2 && arguments[1] == "-c";
  if (command) {
    plan.action = Action::RefuseCommand;
    plan.message = kCommandLine;
    plan.exitStatus = 1;
    return plan;
  }
  if (!loginShell) {
    plan.message = kUsage;
    plan.exitStatus = 2;
    return plan;
  }

  plan.action = Action::Converse;
  for (const std::string& entry : environment) {
    const std::string_view view = entry;
    // Without a '=' find returns npos and the whole entry becomes the name, with an empty value
    // that countFrom refuses.
    const std::string_view name = view.substr(0, view.find('='));
    const std::string_view value =
        name.size() < view.size() ? view.substr(name.size() + 1) : std::string_view();
    if (name.starts_with("TILKICANO_DOOR_")) {
      // The door's own settings stop here; an unknown one is left out too.
      std::optional<long> parsed;
      if (name == kMaxVariable) {
        parsed = countFrom(value, kMaxConversationsLimit);
        if (parsed) plan.settings.maxConversations = *parsed;
      } else if (name == kSecondsVariable) {
        parsed = countFrom(value, kSecondsLimit);
        if (parsed) plan.settings.seconds = *parsed;
      } else {
        continue;
      }
      if (!parsed) {
        plan.action = Action::BadSetting;
        plan.message = std::string(kBrokenLine) + " (" + std::string(view) + ")\n";
        plan.exitStatus = 1;
        // Entries ahead of the bad one were already copied; a plan that does not converse carries
        // none.
        plan.environment.clear();
        return plan;
      }
      continue;
    }
    if (name == "SSH_CONNECTION") plan.sshConnection = value;
    plan.environment.push_back(entry);
  }
  return plan;
}

std::string placeName(std::string_view sshConnection, long index) {
  // The fourth word: the port the client reached.
  std::string_view port;
  for (int word = 0; word < 4; ++word) {
    const size_t start = sshConnection.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      // Here port still holds the last word found, such as the server address when only three
      // words came, so it must be emptied.
      port = {};
      break;
    }
    sshConnection.remove_prefix(start);
    port = sshConnection.substr(0, sshConnection.find(' '));
    sshConnection.remove_prefix(port.size());
  }
  // A word that is not one to five digits becomes "-", so all such connections share one set of
  // places.
  const bool digits =
      !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == port.npos;
  return "tilkicano-door:" + std::string(digits ? port : "-") + ":" + std::to_string(index);
}

std::vector<Limit> programLimits() {
  return {
      {Resource::AddressSpace, 256ull << 20},
      {Resource::ProcessorSeconds, 120},
      {Resource::CoreFile, 0},
      {Resource::FileSize, 0},
      {Resource::OpenFiles, 16},
      {Resource::Processes, 0},
  };
}

// Only one of code and signal counts, depending on exited: signal 9 gives 128 + 9 = 137.
int exitStatusOf(bool exited, int code, int signal) { return exited ? code : 128 + signal; }

std::string_view fullLine() { return kFullLine; }

}  // namespace tilkicano::door

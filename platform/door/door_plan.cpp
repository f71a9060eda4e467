/*
 * Computes plans, limits, waits and lines of text from its arguments alone; nothing here makes a
 * system call or reads a clock, so times come in as numbers. planDoor turns arguments and
 * environment into a Plan, and addressKey and clientName read its sshConnection with the small
 * parsers at the top. DoorClock is the one piece that keeps state between calls: next and passOn
 * change it, and both end in step, which works out the wait. The lines built around a variable
 * text pass through fitted, while the constant lines are returned as written.
 */
#include "platform/door/door_plan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tilkicano::door {
namespace {

// Each line fits 80 columns; a line too long for both languages side by
// side has the Turkish first and the English on the next.
constexpr std::string_view kCommandLine =
    "Bu kapı yalnız sohbet için, komut çalıştırmaz.\n"
    "This door serves only the conversation; it runs no command.\n";
// Returned without passing through fitted, as are the other constants that end in a line end, so
// an edit must itself keep each row within 80 columns; the test measures them.
constexpr std::string_view kFullLine =
    "Kapı dolu, sonra gel. / The door is full, come back later.\n";
constexpr std::string_view kAddressFullLine =
    "Adresinden yeterince konuşan var, sonra gel.\n"
    "Your address holds enough conversations already, come back later.\n";
constexpr std::string_view kCapLine =
    "Süre doldu, bu kadar yeter. / Time is up, that is enough for one conversation.\n";
constexpr std::string_view kIdleLine =
    "Uyudun mu? Kapatıyorum. / No key for too long, the door closes.\n";
// Has no line end, because brokenLine puts the reason in brackets after it and then ends the line.
// It takes 67 columns by itself, so most reasons wrap onto a second row.
constexpr std::string_view kBrokenLine =
    "Kapı bozuk, sonra gel. / The door is out of order, come back later.";
constexpr std::string_view kUsage =
    "usage: this is the login shell of the door's account, started by its sshd\n";
constexpr std::string_view kNotice =
    "Bu konuşma kaydedilir ve canlı izlenebilir. Enter: devam, q: çık.\n"
    "This conversation is recorded and may be watched live. Enter: go on, q: leave.\n";
constexpr std::string_view kLeftLine = "Kaydetmedim, güle güle. / Nothing was recorded, goodbye.\n";
constexpr std::string_view kProgramFailed = "door: the program cannot be started\n";

/// A whole decimal number from 1 to `limit`, nothing else.
std::optional<long> countFrom(std::string_view text, long limit) {
  // The length is checked before any digit is added, so the value stays below 1,000,000,000 and
  // cannot overflow a 32-bit long. Signs, blanks and an empty text are refused too.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > limit) return std::nullopt;
  return value;
}

/// A whole decimal number of at most `digits` digits.
std::optional<long> digitsFrom(std::string_view text, size_t digits) {
  if (text.empty() || text.size() > digits) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

/// The first word of SSH_CONNECTION, and the second.
std::array<std::string_view, 2> firstWords(std::string_view text) {
  // Words that are missing stay empty views, which the address and number parsers refuse. The
  // views point into the caller's text and live no longer than it does.
  std::array<std::string_view, 2> words;
  for (std::string_view& word : words) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    word = text.substr(0, text.find(' '));
    text.remove_prefix(word.size());
  }
  return words;
}

/// An IPv4 address in dotted form.
bool isIpv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    // The first three parts must end at a dot and the fourth takes the whole rest, so "1.2.3"
    // fails for want of a dot and a fifth part fails as a non-digit.
    const size_t end = part < 3 ? text.find('.') : text.size();
    if (end == std::string_view::npos) return false;
    const std::optional<long> number = digitsFrom(text.substr(0, end), 3);
    // A leading zero is refused unless the part is just "0", so one address has one spelling and
    // therefore one key.
    if (!number || *number > 255 || (end > 1 && text[0] == '0')) return false;
    text.remove_prefix(part < 3 ? end + 1 : end);
  }
  return text.empty();
}

/// The eight groups of an IPv6 address ("::" and an IPv4 tail allowed, a
/// zone such as "%eth0" left out), or none.
std::optional<std::array<uint16_t, 8>> ipv6Groups(std::string_view text) {
  text = text.substr(0, text.find('%'));
  std::array<uint16_t, 8> groups{};
  std::vector<uint16_t> head, tail;
  const size_t gap = text.find("::");
  // Searching again from gap + 1 finds a second "::" and also the overlap in ":::"; with two gaps
  // the number of zero groups in each would be unknown.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  // Appends the groups of one side of the gap to `into`. `last` is set for the side that ends the
  // address, the one place where a dotted IPv4 tail may stand.
  auto parse = [](std::string_view part, std::vector<uint16_t>& into, bool last) {
    while (!part.empty()) {
      const size_t end = part.find(':');
      const std::string_view group = part.substr(0, end);
      if (last && end == std::string_view::npos && group.find('.') != std::string_view::npos) {
        if (!isIpv4(group)) return false;
        unsigned long value = 0;
        std::string_view rest = group;
        for (int i = 0; i < 4; ++i) {
          const size_t dot = rest.find('.');
          value = value * 256 + static_cast<unsigned long>(*digitsFrom(rest.substr(0, dot), 3));
          rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
        }
        into.push_back(static_cast<uint16_t>(value >> 16));
        into.push_back(static_cast<uint16_t>(value & 0xffff));
        return true;
      }
      if (group.empty() || group.size() > 4) return false;
      unsigned value = 0;
      for (char c : group) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
      }
      into.push_back(static_cast<uint16_t>(value));
      if (end == std::string_view::npos) break;
      part.remove_prefix(end + 1);
      if (part.empty()) return false;  // a trailing single colon
    }
    return true;
  };
  if (gap == std::string_view::npos) {
    // Without a gap the groups must be exactly eight, which also refuses an empty text; a dotted
    // tail counts as two of them.
    if (!parse(text, head, true) || head.size() != 8) return std::nullopt;
  } else {
    // With a gap the two sides may hold seven groups at most, so "::" stands for at least one zero
    // group.
    if (!parse(text.substr(0, gap), head, false) || !parse(text.substr(gap + 2), tail, true) ||
        head.size() + tail.size() > 7) {
      return std::nullopt;
    }
  }
  // The array starts as zeros, so filling it from both ends leaves the gap as zeros: "fe80::1"
  // gives fe80, six zeros and 1.
  std::copy(head.begin(), head.end(), groups.begin());
  std::copy(tail.begin(), tail.end(), groups.end() - static_cast<long>(tail.size()));
  return groups;
}

// Digits come out lowest first and are put in front. The loop body runs once even for 0, which
// gives "0" and not an empty group; there is no padding, so 0x0007 is "7".
std::string hex(unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

}  // namespace

// Reads number and unit pairs from the left and adds them up: "1h30m" is 3600 + 1800 = 5400.
std::optional<long> durationFrom(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long total = 0;
  while (!text.empty()) {
    const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    // A unit with no number before it ("m") leaves an empty run of digits, which digitsFrom
    // refuses; so it does a run of more than seven.
    const std::optional<long> number = digitsFrom(text.substr(0, digits), 7);
    if (!number) return std::nullopt;
    text.remove_prefix(digits);
    long unit = 1;
    if (!text.empty()) {
      switch (text[0]) {
        case 's':
        case 'S': unit = 1; break;
        case 'm':
        case 'M': unit = 60; break;
        case 'h':
        case 'H': unit = 3600; break;
        case 'd':
        case 'D': unit = 86400; break;
        case 'w':
        case 'W': unit = 7 * 86400; break;
        default: return std::nullopt;
      }
      text.remove_prefix(1);
    } else if (total != 0) {
      return std::nullopt;  // "5m3": a bare number only alone
    }
    total += *number * unit;
    // Checked after each term, so the sum is never carried on past the limit: "1w1s" reaches
    // 604801 and is refused.
    if (total > kSecondsLimit) return std::nullopt;
  }
  if (total < 1) return std::nullopt;
  return total;
}

// The command test comes before the login test, because a command's argument vector also fails the
// latter and would get the usage line instead.
Plan planDoor(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment) {
  Plan plan;
  const bool loginShell = arguments.size() == 1 && !arguments[0].empty() && arguments[0][0] == '-';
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
    // An entry without '=' is all name and has an empty value, so a bare setting name is refused
    // like one set to nothing.
    const std::string_view name = view.substr(0, view.find('='));
    const std::string_view value =
        name.size() < view.size() ? view.substr(name.size() + 1) : std::string_view();
    // A setting is read here and then skipped, which keeps it out of plan.environment. If one
    // comes twice, the later value stands.
    if (name.starts_with("TILKICANO_DOOR_")) {
      // The door's own settings stop here; an unknown one is left out too.
      std::optional<long> parsed;
      if (name == kMaxVariable) {
        parsed = countFrom(value, kMaxConversationsLimit);
        if (parsed) plan.settings.maxConversations = *parsed;
      } else if (name == kSecondsVariable) {
        parsed = countFrom(value, kSecondsLimit);
        if (parsed) plan.settings.seconds = *parsed;
      } else if (name == kIdleVariable) {
        parsed = durationFrom(value);
        if (parsed) plan.settings.idleSeconds = *parsed;
      } else if (name == kPerAddressVariable) {
        parsed = countFrom(value, kMaxConversationsLimit);
        if (parsed) plan.settings.perAddress = *parsed;
      } else {
        continue;
      }
      if (!parsed) {
        plan.action = Action::BadSetting;
        plan.message = brokenLine(view);
        plan.exitStatus = 1;
        // Entries already collected are dropped, so a plan that refuses carries no environment for
        // a program.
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

// IPv6 is rebuilt from its parsed groups, so spellings of one network share a key:
// 2001:DB8:0:0007:ffff::1 and 2001:db8:0:7::99 both count under 2001:db8:0:7::/64. Texts that are
// no address share the key "-", and so one cap.
std::string addressKey(std::string_view sshConnection) {
  const std::string_view address = firstWords(sshConnection)[0];
  if (isIpv4(address)) return std::string(address);
  const std::optional<std::array<uint16_t, 8>> groups = ipv6Groups(address);
  if (!groups) return "-";
  const std::array<uint16_t, 8>& g = *groups;
  // Five zero groups and then ffff mark an IPv4-mapped address. Its last two groups turn back into
  // dotted form, so c633 and 6407 count together with plain 198.51.100.7.
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff) {
    return std::to_string(g[6] >> 8) + "." + std::to_string(g[6] & 0xff) + "." +
           std::to_string(g[7] >> 8) + "." + std::to_string(g[7] & 0xff);
  }
  return hex(g[0]) + ":" + hex(g[1]) + ":" + hex(g[2]) + ":" + hex(g[3]) + "::/64";
}

// Keeps the address as it was spelled, unlike addressKey. A missing port or one that is no number
// turns only the port into "?".
std::string clientName(std::string_view sshConnection) {
  const std::array<std::string_view, 2> words = firstWords(sshConnection);
  const bool address = isIpv4(words[0]) || ipv6Groups(words[0]).has_value();
  const std::optional<long> port = digitsFrom(words[1], 5);
  if (!address) return "?";
  return std::string(words[0]) + " port " + (port ? std::to_string(*port) : std::string("?"));
}

Admission admit(bool placeFree, long sameAddress, long perAddress) {
  if (!placeFree) return Admission::Full;
  // sameAddress does not include the newcomer, hence >=: with a cap of 3, two live conversations
  // let a third in and three refuse a fourth.
  if (sameAddress >= perAddress) return Admission::AddressFull;
  return Admission::Admit;
}

std::string placeFile(long index) { return "place-" + std::to_string(index); }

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

int exitStatusOf(bool exited, int code, int signal) { return exited ? code : 128 + signal; }

// cap_ is a point in time, start plus the cap, while idle_ stays a length of time that is compared
// with idleFor.
DoorClock::DoorClock(double start, long capSeconds, std::optional<long> idleSeconds)
    : cap_(start + static_cast<double>(capSeconds)), idle_(idleSeconds) {}

ClockStep DoorClock::next(double now, std::optional<double> idleFor) {
  std::optional<Signal> send;
  if (!ending_) {
    // The cap is tested first, so it is the reason given when both times are up at the same look.
    if (now >= cap_) {
      closing_ = Closing::Cap;
    } else if (idle_ && idleFor && *idleFor >= static_cast<double>(*idle_)) {
      closing_ = Closing::Idle;
    }
    if (closing_) {
      send = Signal::Hangup;  // the program gives the terminal back and ends
      ending_ = true;
      // The grace runs from this look and not from the cap: a cap of 130 noticed at 150 kills at
      // 155.
      killAt_ = now + kGraceSeconds;
    }
  } else if (killAt_ && !killed_ && now >= *killAt_) {
    send = Signal::Kill;
    killed_ = true;
  }
  return step(now, idleFor, send);
}

ClockStep DoorClock::passOn(double now, Signal signal, std::optional<double> idleFor) {
  ending_ = true;
  // A grace already running is kept, so repeated signals cannot put off the kill. closing_ is left
  // alone: it stays empty if sshd ended things first, and keeps its reason if the door did.
  if (!killAt_) killAt_ = now + kGraceSeconds;
  return step(now, idleFor, signal);
}

// The wait is the shortest time to a deadline still open, or none when nothing is left to do. A
// deadline already past gives 0, so the caller looks again at once.
ClockStep DoorClock::step(double now, std::optional<double> idleFor, std::optional<Signal> send) {
  std::optional<double> wait;
  auto until = [&](double seconds) {
    seconds = std::max(seconds, 0.0);
    if (!wait || seconds < *wait) wait = seconds;
  };
  if (!ending_) {
    until(cap_ - now);
    if (idle_ && idleFor) until(static_cast<double>(*idle_) - *idleFor);
  }
  if (killAt_ && !killed_) until(*killAt_ - now);
  return {send, wait};
}

double keysIdleFor(double realNow, long long accessSeconds) {
  // Clearing the low three bits gives the start of the 8-second block and adding 8 its end: 999
  // becomes 992, then 1000, so at 1010.5 the idle time is 10.5. The result may be short of the
  // true idle time.
  const long long blockEnd = (accessSeconds & ~7LL) + 8;
  return std::max(realNow - static_cast<double>(blockEnd), 0.0);
}

std::string_view fullLine() { return kFullLine; }

std::string brokenLine(std::string_view what) {
  return fitted(std::string(kBrokenLine) + " (" + std::string(what) + ")\n");
}

std::string_view commandLine() { return kCommandLine; }

std::string_view usageLine() { return kUsage; }

std::string_view noticeLines() { return kNotice; }

// Only the two line-end bytes give Record, so silence or a stray key never starts a recording.
NoticeChoice noticeChoice(std::optional<unsigned char> key) {
  if (!key) return NoticeChoice::Leave;  // the connection closed, or the idle time passed
  switch (*key) {
    case '\r':
    case '\n': return NoticeChoice::Record;
    case 'q':
    case 'Q':
    case 0x03:  // Ctrl-C
    case 0x04:  // Ctrl-D
      return NoticeChoice::Leave;
    default: return NoticeChoice::Wait;
  }
}

std::string_view leftLine() { return kLeftLine; }

// A name shorter than kShortNameDigits comes back whole.
std::string shortRecordingName(std::string_view name) {
  return std::string(name.substr(0, kShortNameDigits));
}

std::string recordedLine(std::string_view shortName) {
  return fitted("Kaydının adı " + std::string(shortName) + ". / Your recording is named " +
                std::string(shortName) + ".\n");
}

std::string_view programFailedLine() { return kProgramFailed; }

std::string doorErrorLine(std::string_view what) {
  return fitted("door: " + std::string(what) + "\n");
}

std::size_t columnsOf(std::string_view line) {
  std::size_t columns = 0;
  // Counts the bytes that start a character, leaving out UTF-8 continuation bytes (10xxxxxx):
  // "ağaç" is 6 bytes but 4 columns.
  for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Existing line ends are kept and each line is wrapped by itself; a text without a final line end
// gets none.
std::string fitted(std::string_view text, std::size_t width) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Words are moved to the next line whole; a word wider than a line is
    // cut where the line ends, between characters.
    while (columnsOf(line) > width) {
      std::size_t cut = 0, columns = 0, lastSpace = std::string_view::npos;
      // Moves `cut` to the first byte past `width` columns, noting the last blank on the way. It
      // stops only where a character starts, so no character is split.
      for (; cut < line.size(); ++cut) {
        const bool starts = (static_cast<unsigned char>(line[cut]) & 0xC0) != 0x80;
        if (starts && columns == width) break;
        if (line[cut] == ' ') lastSpace = cut;
        columns += starts;
      }
      // A blank just past the width counts too, since the words before it fill the row exactly:
      // "ağaç ağaç" at width 4 breaks there.
      if (cut < line.size() && line[cut] == ' ') lastSpace = cut;
      // The blank at the break is dropped, as the line end replaces it. A blank at position 0 is
      // no break, for it would give an empty row.
      if (lastSpace != std::string_view::npos && lastSpace > 0) {
        out.append(line.substr(0, lastSpace));
        line.remove_prefix(lastSpace + 1);
      } else {
        out.append(line.substr(0, cut));
        line.remove_prefix(cut);
      }
      out += '\n';
    }
    out.append(line);
    if (end != std::string_view::npos) out += '\n';
  }
  return out;
}

std::string_view addressFullLine() { return kAddressFullLine; }

std::string_view closingLine(Closing closing) {
  return closing == Closing::Cap ? kCapLine : kIdleLine;
}

std::string journalRecord(std::string_view message) {
  std::string record = "SYSLOG_IDENTIFIER=tilkicano-door\nPRIORITY=6\nMESSAGE=";
  // The journal's format ends a field at a line end, so one inside the message would start a new
  // field: "a\nPRIORITY=0" must become "a PRIORITY=0".
  for (char c : message) record += c == '\n' ? ' ' : c;
  record += '\n';
  return record;
}

}  // namespace tilkicano::door

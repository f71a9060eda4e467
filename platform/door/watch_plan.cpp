/*
 * Holds the decisions and texts for watching live conversations, without reading a file or a
 * terminal itself: environment, keys, cast bytes, place holders and the time are passed in, and
 * strings and steps are handed back. The settings read from the environment bound how many
 * watchers are admitted, in all and from one address. The list screen and its keys yield a number
 * to watch. A Follow then runs one viewing, step by step, from waiting for the recording's header
 * to the ended line, with a Follower turning cast bytes into filtered terminal output. Both keep
 * state between calls, so cast bytes must come in order and each only once.
 */
#include "platform/door/watch_plan.h"

#include <cstdio>

namespace tilkicano::door {
namespace {

// Has no line end, since Follow::step writes it on a cleared screen or after its own "\r\n".
constexpr std::string_view kEnded =
    "Konuşma bitti; q: liste. / The conversation has ended; q: back to the list.";
constexpr std::string_view kWatchFull =
    "İzleyici yeri dolu, sonra gel. / No room for another watcher, come back later.\n";
constexpr std::string_view kWatchAddressFull =
    "Adresinden yeterince izleyen var, sonra gel.\n"
    "Your address has enough watchers already, come back later.\n";
constexpr std::string_view kSizePrompt =
    "İzlemek için bir tuşa, geri dönmek için q'ya bas.\r\n"
    "Press a key to watch, q to go back.";
constexpr std::string_view kNothingRecorded =
    "Bu kapı konuşmaları kaydetmiyor. / This door records no conversation.\n";

// Accepts an absolute path of 2 to 200 bytes whose parts hold only ASCII letters, digits, '-', '_'
// and '.'. "/", "/a/", "/a//b" and "/a/../b" are refused.
bool plainFolder(std::string_view path) {
  if (path.size() < 2 || path.size() > 200 || path[0] != '/' || path.back() == '/') return false;
  size_t start = 1;
  // The path doesn't end in '/', so the last part ends at path.size() and sets start one past it,
  // which ends the loop. For "/srv/a" start goes 1, 5, 7.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == path.npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
      if (!plain) return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

// A bad value leaves the setting as it was and is reported through `bad`; it doesn't stop the
// reading. Entries without '=' or with other names are passed over, and of several good entries
// for one name the last wins.
RecordSettings recordSettings(const std::vector<std::string>& environment) {
  RecordSettings settings;
  for (const std::string& entry : environment) {
    const std::string_view view = entry;
    const size_t equals = view.find('=');
    if (equals == view.npos) continue;
    const std::string_view name = view.substr(0, equals), value = view.substr(equals + 1);
    bool good = true;
    if (name == kRecordVariable) {
      // An empty value is good and clears a folder set by an earlier entry.
      good = value.empty() || plainFolder(value);
      if (good) settings.folder = value;
    } else if (name == kRecordBytesVariable) {
      auto bytes = wholeNumber(value, 4096, 1ull << 32);
      good = bytes.has_value();
      if (good) settings.fileBytes = *bytes;
    } else if (name == kWatchMaxVariable || name == kWatchPerAddressVariable) {
      auto count = wholeNumber(value, 1, 10000);
      good = count.has_value();
      if (good)
        (name == kWatchMaxVariable ? settings.maxWatchers : settings.perAddressWatchers) =
            static_cast<long>(*count);
    }
    // Keeps the first bad entry whole, name and value.
    if (!good && settings.bad.empty()) settings.bad = entry;
  }
  return settings;
}

// High half of each byte first, and leading zeros kept (0x0F gives "0f"), so the result is 32
// digits long for any input and passes isRecordingName.
std::string recordingName(const std::uint8_t (&random)[16]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name;
  for (std::uint8_t byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  return name;
}

// The same form the sweep asks of a name before .live or .cast; uppercase digits are refused.
bool isRecordingName(std::string_view name) {
  return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == name.npos;
}

std::string watcherPlaceFile(long index) { return "watcher-" + std::to_string(index); }

// Gives "key", or "key\nrecording" once something is watched. The key must hold no newline,
// because admitWatcher and watchersOf split at the first one.
std::string watcherHolder(std::string_view key, std::string_view watching) {
  std::string holder(key);
  if (!watching.empty()) {
    holder += '\n';
    holder.append(watching);
  }
  return holder;
}

WatcherAdmission admitWatcher(const RecordSettings& settings, std::string_view key,
                              const PlaceLook& look) {
  WatcherAdmission result;
  long sameAddress = 0;
  // Goes on after the first free place, since the count for the address needs every holder. With
  // places "a\nX", free, "a" and the key "a", index is 1 and sameAddress 2. A holder without a
  // newline is compared whole.
  for (long index = 0; index < settings.maxWatchers; ++index) {
    const std::optional<std::string> holder = look(index);
    if (!holder) {
      if (result.index < 0) result.index = index;
    } else if (std::string_view(*holder).substr(0, holder->find('\n')) == key) {
      ++sameAddress;
    }
  }
  result.admission = admit(result.index >= 0, sameAddress, settings.perAddressWatchers);
  // A refused watcher gets no index, even if a free place was found.
  if (result.admission != Admission::Admit) result.index = -1;
  return result;
}

// A holder without a newline is watching nothing yet and isn't counted.
long watchersOf(const std::vector<std::string>& holders, std::string_view name) {
  long count = 0;
  for (const std::string& holder : holders) {
    const size_t line = holder.find('\n');
    if (line != std::string::npos && std::string_view(holder).substr(line + 1) == name) ++count;
  }
  return count;
}

// A view into the argument, so it must not outlive it.
std::string_view shortName(std::string_view recording) { return recording.substr(0, 8); }

std::string watchingLogLine(std::string_view client, std::string_view recording) {
  return "watch, " + std::string(client) + " follows " + std::string(shortName(recording));
}

std::string clearScreen() { return TerminalRenderer::restoreSequenceFor({}) + "\x1b[H\x1b[2J"; }

// Once broken, it returns nothing for good. A width_ of 0 means the header hasn't come, and any
// other event before it breaks the follower.
std::string Follower::take(std::string_view castBytes) {
  std::string out;
  if (broken_) return out;
  for (CastEvent& event : reader_.feed(castBytes)) {
    if (width_ == 0) {  // the header comes first
      if (event.kind != CastEvent::Kind::Header) {
        broken_ = true;
        return out;
      }
      width_ = event.width;
      height_ = event.height;
      continue;
    }
    switch (event.kind) {
      // Only the stored size changes. Follow compares sizes while Starting, so a later resize
      // brings up no note.
      case CastEvent::Kind::Resize:
        width_ = event.width;
        height_ = event.height;
        break;
      case CastEvent::Kind::Output: filter_.feed(event.text, out); break;
      // After the header, a line that can't be used is skipped and the following goes on.
      case CastEvent::Kind::Header:  // a second header, and lines that are not the format's
      case CastEvent::Kind::Broken:
      case CastEvent::Kind::Marker:
      case CastEvent::Kind::Other: break;
    }
  }
  return out;
}

Follow::Follow(double now, int width, int height) : start_(now), width_(width), height_(height) {}

// Clears the screen, so nothing of the conversation stays behind when the viewing is left.
FollowStep Follow::leave(FollowStep::End end) {
  FollowStep step;
  step.end = end;
  step.write = clearScreen();
  return step;
}

// Lost keys come before anything else, whatever the stage. Stages only move forward, and each call
// handles one.
FollowStep Follow::step(double now, const FollowInput& input) {
  if (input.keysGone) return leave(FollowStep::End::Gone);
  FollowStep step;
  switch (stage_) {
    case Stage::Starting: {
      if (backToList(input.keys)) return leave(FollowStep::End::Back);
      // Output may arrive together with the header. It is kept in drawn_ until the screen has been
      // cleared, or the clearing would wipe it.
      if (input.castOpen) drawn_ += follower_.take(input.cast);
      if (follower_.sized()) {
        const std::string note = sizeNote(follower_.width(), follower_.height(), width_, height_);
        if (!note.empty()) {
          stage_ = Stage::Noting;
          step.write = clearScreen() + note + "\r\n\r\n" + std::string(sizePrompt());
          step.wait = 1;
          return step;
        }
        stage_ = Stage::Following;
        step.write = clearScreen() + drawn_;
        drawn_.clear();
        step.wait = 0.2;
        return step;
      }
      // Tested after sized(), so a header that arrives just at the time limit still starts the
      // viewing.
      if (follower_.broken() || now - start_ >= kStartSeconds) {
        stage_ = Stage::Ended;
        step.write = clearScreen() + std::string(endedLine());
        step.wait = 1;
        return step;
      }
      step.wait = 0.1;
      return step;
    }
    case Stage::Noting:
      // The recording is read on while the note is up, so the key press draws everything since the
      // start at once and the picture is complete.
      drawn_ += follower_.take(input.cast);
      if (input.keys.empty()) {
        step.wait = 1;
        return step;
      }
      // Only the first key decides: "xq" starts the viewing and the q is dropped.
      if (backToList(input.keys[0])) return leave(FollowStep::End::Back);
      stage_ = Stage::Following;
      step.write = clearScreen() + drawn_;
      drawn_.clear();
      step.wait = 0.2;
      return step;
    case Stage::Following:
      if (backToList(input.keys)) return leave(FollowStep::End::Back);
      step.write = follower_.take(input.cast);
      // Tested after the take, so the last output is still shown. The screen isn't cleared here;
      // "\x1b[0m" resets colours so that the ended line doesn't inherit them.
      if (!input.lives) {
        stage_ = Stage::Ended;
        step.write += "\x1b[0m\r\n" + std::string(endedLine());
        step.wait = 1;
        return step;
      }
      step.wait = 0.2;
      return step;
    case Stage::Ended:
      // Any key goes back here, not only q.
      if (!input.keys.empty()) return leave(FollowStep::End::Back);
      step.wait = 1;
      return step;
  }
  return step;
}

// Empty when the conversation fits, equal sizes included; one side too small is enough for a note.
std::string sizeNote(int castWidth, int castHeight, int width, int height) {
  if (width >= castWidth && height >= castHeight) return {};
  const std::string sizes = std::to_string(castWidth) + "x" + std::to_string(castHeight);
  const std::string yours = std::to_string(width) + "x" + std::to_string(height);
  return "Ekranın küçük: konuşma " + sizes + ", seninki " + yours + ".\r\n" +
         "Your terminal is smaller than the conversation: " + sizes + " against " + yours + ".";
}

std::string_view sizePrompt() { return kSizePrompt; }

// 75 gives "1:15" and 3725 gives "1:02:05"; negative seconds count as 0.
std::string clockText(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  }
  return text;
}

std::string listScreen(const std::vector<LiveConversation>& live, std::string_view typed) {
  std::string out = "Canlı konuşmalar / Live conversations\r\n\r\n";
  if (live.empty()) {
    out += "Şu an konuşan yok. / Nobody is talking now.\r\n";
  } else {
    out += "   no  süre/running  boşta/idle  izleyen/watchers\r\n";
    for (const LiveConversation& row : live) {
      // The column widths are minimums and give a row of 51 characters. Larger numbers widen it,
      // and snprintf never writes past the buffer.
      char line[96];
      std::snprintf(line, sizeof line, "%5ld  %12s  %10s  %16ld\r\n", row.number,
                    clockText(row.runningSeconds).c_str(), clockText(row.idleSeconds).c_str(),
                    row.watchers);
      out += line;
    }
  }
  out += "\r\nNumara yaz, Enter'a bas; q: çık. / Type a number and Enter; q quits.\r\n> ";
  out += typed;
  return out;
}

ListKeys::Result ListKeys::key(char byte) {
  if (byte >= '0' && byte <= '9') {
    // Six digits at most, so std::stol below can't overflow.
    if (typed_.size() >= 6) return Result::Nothing;
    typed_ += byte;
    return Result::Redraw;
  }
  switch (byte) {
    case '\x7f':
    case '\b':
      if (typed_.empty()) return Result::Nothing;
      typed_.pop_back();
      return Result::Redraw;
    case '\r':
    case '\n':
      // Enter alone only redraws the list.
      if (typed_.empty()) return Result::Redraw;
      // The number isn't checked against the list here; 0 or one without a row is chosen as well.
      chosen_ = std::stol(typed_);
      typed_.clear();
      return Result::Choose;
    case 'q':
    case 'Q':
    // The bytes of Ctrl-C and Ctrl-D, which arrive as keys when the terminal doesn't act on them
    // itself.
    case '\x03':
    case '\x04': return Result::Quit;
    default: return Result::Nothing;
  }
}

std::string_view endedLine() { return kEnded; }
std::string_view watchFullLine() { return kWatchFull; }
std::string_view watchAddressFullLine() { return kWatchAddressFull; }
std::string_view nothingRecordedLine() { return kNothingRecorded; }

}  // namespace tilkicano::door

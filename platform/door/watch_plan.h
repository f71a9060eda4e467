// The decisions of the door's recordings and of its watchers, apart from the
// system calls: the recording settings the door shell takes from sshd, the
// names of the recordings, the notice the player reads, the reader of a
// recording as it grows, the watcher's list of live conversations and what
// its keys do.
//
// A recording is two files in the recordings folder, both named after 128
// random bits: NAME.cast, the conversation as the program writes it, and
// NAME.live, which the door shell holds locked while the conversation lives
// and which holds the conversation's number (its place of the door, from 1).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"
#include "terminal/terminal.h"

namespace tilkicano::door {

using tilkicano::CastEvent;
using tilkicano::CastReader;
using tilkicano::OutputFilter;

// --- the door shell's side ----------------------------------------------------

inline constexpr std::string_view kRecordVariable = "TILKICANO_DOOR_RECORD";
inline constexpr std::string_view kRecordBytesVariable = "TILKICANO_DOOR_RECORD_BYTES";
inline constexpr std::string_view kWatchMaxVariable = "TILKICANO_DOOR_WATCH_MAX";
inline constexpr std::string_view kWatchPerAddressVariable = "TILKICANO_DOOR_WATCH_PER_ADDRESS";

struct RecordSettings {
  /// The recordings folder as the chroot sees it; empty: nothing is recorded.
  std::string folder;
  /// The cap of one recording, the program's file size limit.
  unsigned long long fileBytes = 2ull << 20;
  /// Watchers at once, on the whole door, and of one client address.
  long maxWatchers = 20;
  long perAddressWatchers = 3;
  /// A setting that is there but wrong: its NAME=VALUE.
  std::string bad;
};

/// The settings among the environment's NAME=VALUE entries. The folder must
/// be an absolute path of plain names; the sizes whole numbers in range.
RecordSettings recordSettings(const std::vector<std::string>& environment);

/// The name of a recording from 16 random bytes: 32 lower-case hex digits.
std::string recordingName(const std::uint8_t (&random)[16]);
/// Whether `name` is such a name.
bool isRecordingName(std::string_view name);

/// A player who meets a wrong recording setting reads door_plan.h's
/// brokenLine(): the door is out of order until its operator mends it.

// --- the watchers' places ------------------------------------------------------

/// The watchers' places are lock files in a folder of the account watch
/// alone, as the players' are in the door's places: place `index` (from 0
/// to the cap less 1), and the gate that newcomers and counts pass one at a
/// time. A held place's file holds its watcher's holder text.
std::string watcherPlaceFile(long index);
inline constexpr std::string_view kWatcherGateFile = "gate";

/// What a watcher's place holds: its address key (door_plan.h's
/// addressKey) and, while it follows one, the conversation's recording
/// name, on a second line.
std::string watcherHolder(std::string_view key, std::string_view watching);

/// What a newcomer finds at the watchers' places: what each holds, none
/// when it is free (the caller keeps the first free one for the newcomer).
using PlaceLook = std::function<std::optional<std::string>(long index)>;
struct WatcherAdmission {
  Admission admission = Admission::Full;
  long index = -1;  // the place taken, when admitted
};
/// Looks at every place of the cap, in order: a full door says so first,
/// then one address may hold perAddressWatchers of them.
WatcherAdmission admitWatcher(const RecordSettings& settings, std::string_view key,
                              const PlaceLook& look);

/// How many of the held places' holders follow the recording `name`.
long watchersOf(const std::vector<std::string>& holders, std::string_view name);

/// The short name of a recording that the player reads and the journal
/// logs: its first 8 hex digits.
std::string_view shortName(std::string_view recording);

/// The journal's line of a watcher who follows a conversation.
std::string watchingLogLine(std::string_view client, std::string_view recording);

// --- the recording, read as it grows ------------------------------------------

/// What the watcher's terminal gets of a recording: the output events'
/// bytes through the filter of the renderer's own sequences, in order, and
/// the conversation's size as it goes. The header comes first; lines that
/// are not the format's and later headers are skipped (cast_reader.h).
class Follower {
 public:
  /// The bytes to write for the next piece of the recording.
  std::string take(std::string_view castBytes);
  bool sized() const { return width_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  /// Whether the recording is not one: its first line is not a header.
  bool broken() const { return broken_; }

 private:
  CastReader reader_;
  OutputFilter filter_;
  int width_ = 0;
  int height_ = 0;
  bool broken_ = false;
};

/// What a watcher's terminal gets before a list or a conversation, and when
/// it leaves: the renderer's own restore (the cursor's colour and shape
/// among it), then a blank screen.
std::string clearScreen();

/// The line a watcher reads when its terminal is smaller than the
/// conversation's; empty when it fits.
std::string sizeNote(int castWidth, int castHeight, int width, int height);
/// The line under the size note: how to go on.
std::string_view sizePrompt();

/// What the watch shell saw since the last step of a follow.
struct FollowInput {
  bool castOpen = false;  // the recording's file is open
  std::string_view cast;  // what the recording has grown by
  std::string_view keys;  // the watcher's keys
  bool keysGone = false;  // the watcher's connection is closed
  bool lives = true;      // the conversation lives, looked at before `cast` was read
};
/// What to do now: bytes for the watcher's terminal, the longest wait for a
/// key or the recording before the next step, and whether the follow ends
/// (back to the list, or the watcher gone).
struct FollowStep {
  enum class End { No, Back, Gone };
  std::string write;
  double wait = 0;
  End end = End::No;
};

/// Following one conversation, a step at a time, the time passed in: the
/// recording opened and its header read (up to kStartSeconds), the size
/// note when the watcher's terminal is smaller, then every byte as it is
/// written, until q, the conversation's end or the watcher's hang-up. The
/// keys are read at every step, whatever the stage.
class Follow {
 public:
  static constexpr double kStartSeconds = 5;
  Follow(double now, int width, int height);
  FollowStep step(double now, const FollowInput& input);

 private:
  enum class Stage { Starting, Noting, Following, Ended };
  FollowStep leave(FollowStep::End end);

  double start_;
  int width_, height_;
  Stage stage_ = Stage::Starting;
  Follower follower_;
  std::string drawn_;  // the recording so far, until it is shown
};

// --- the watcher's list and keys ----------------------------------------------

struct LiveConversation {
  long number = 0;          // the conversation's place, from 1
  long runningSeconds = 0;  // since it began
  long idleSeconds = 0;     // since it last wrote
  long watchers = 0;
  std::string name;  // its recording's name
};

/// 75 s as "1:15", an hour and more as "1:02:03".
std::string clockText(long seconds);

/// The list screen, from the top left, every row ended by "\r\n": a title,
/// one row a conversation (in the order given) or a line that there is none,
/// and how to choose.
std::string listScreen(const std::vector<LiveConversation>& live, std::string_view typed);

/// The list's keys: digits make a number, Backspace takes one back, Enter
/// chooses, q ends the watch.
class ListKeys {
 public:
  enum class Result { Nothing, Redraw, Choose, Quit };
  Result key(char byte);
  /// The number chosen, after Choose.
  long chosen() const { return chosen_; }
  const std::string& typed() const { return typed_; }

 private:
  std::string typed_;
  long chosen_ = 0;
};

/// While following, only q means something: back to the list. Every other
/// byte, whatever it is, goes nowhere: a watcher cannot send anything to the
/// player.
inline bool backToList(char byte) { return byte == 'q' || byte == 'Q'; }
inline bool backToList(std::string_view keys) {
  return keys.find_first_of("qQ") != std::string_view::npos;
}

/// The line under a conversation that has ended.
std::string_view endedLine();
/// The line of a watcher whose door has no place for another watcher.
std::string_view watchFullLine();
/// The line of a watcher whose address holds its share of the places.
std::string_view watchAddressFullLine();
/// The line of a watch account on a door that records nothing.
std::string_view nothingRecordedLine();

}  // namespace tilkicano::door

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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/door_plan.h"

namespace tilkicano::door {

// --- the door shell's side ----------------------------------------------------

inline constexpr std::string_view kRecordVariable = "TILKICANO_DOOR_RECORD";
inline constexpr std::string_view kRecordBytesVariable = "TILKICANO_DOOR_RECORD_BYTES";
inline constexpr std::string_view kWatchMaxVariable = "TILKICANO_DOOR_WATCH_MAX";

struct RecordSettings {
  /// The recordings folder as the chroot sees it; empty: nothing is recorded.
  std::string folder;
  /// The cap of one recording, the program's file size limit.
  unsigned long long fileBytes = 2ull << 20;
  /// Watchers at once, on the whole door.
  long maxWatchers = 20;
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

/// The line the player reads before a recorded conversation begins, and how
/// long the door shell leaves it on the screen before the program clears it.
std::string_view noticeLine();
/// A player who meets a wrong recording setting reads door_plan.h's
/// brokenLine(): the door is out of order until its operator mends it.
inline constexpr int kNoticeSeconds = 2;

/// The abstract socket names of the watchers: place `index` of the watch
/// account's cap, and mark `index` of the watchers of one recording (their
/// count is the number of marks taken).
std::string watcherPlaceName(std::string_view sshConnection, long index);
std::string watchingMarkName(std::string_view sshConnection, std::string_view recording,
                             long index);

// --- the recording, read as it grows ------------------------------------------

/// One line of an asciicast v2 recording.
struct CastEvent {
  enum class Kind { Header, Output, Resize, Other, Broken };
  Kind kind = Kind::Broken;
  double seconds = 0;  // of an event, from the start
  int width = 0;       // of the header and of a resize
  int height = 0;
  std::string text;  // of an output event: the bytes written, decoded
};

/// Parses one line (without its line end).
CastEvent parseCastLine(std::string_view line);

/// Turns the bytes of a growing recording into events: only complete lines
/// count, the rest waits for the next bytes.
class CastReader {
 public:
  std::vector<CastEvent> feed(std::string_view bytes);
  /// Bytes held back, waiting for their line end.
  size_t pending() const { return partial_.size(); }

 private:
  std::string partial_;
};

/// What the watcher's terminal gets of a recording: the output events'
/// bytes, in order, and the conversation's size as it goes.
class Follower {
 public:
  /// The bytes to write for the next piece of the recording.
  std::string take(std::string_view castBytes);
  bool sized() const { return width_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  /// Whether the recording broke off (a line that is not asciicast v2).
  bool broken() const { return broken_; }

 private:
  CastReader reader_;
  int width_ = 0;
  int height_ = 0;
  bool broken_ = false;
};

/// The line a watcher reads when its terminal is smaller than the
/// conversation's; empty when it fits.
std::string sizeNote(int castWidth, int castHeight, int width, int height);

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

/// The line under a conversation that has ended.
std::string_view endedLine();
/// The line of a watcher whose door has no place for another watcher.
std::string_view watchFullLine();
/// The line of a watch account on a door that records nothing.
std::string_view nothingRecordedLine();

}  // namespace tilkicano::door

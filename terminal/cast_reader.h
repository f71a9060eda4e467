// The reader of recordings, beside their writer (cast_recorder.h): the
// lines of an asciicast v2 file back into its header and events, as the
// file grows. Whatever the file holds, the reader keeps a bounded amount of
// it and never fails: a recording is input from a file that anyone able to
// write its folder could have made.
//
// The way each kind of line is read, the same for every reader of a
// recording:
//   - the header: a JSON object with version 2 and a whole width and height
//     from 1 to 10000; other keys are passed over (title, timestamp and
//     env.TERM are kept);
//   - an event: a JSON array of a time of 0 or more seconds, a code and a
//     string; "o" output, "r" a resize ("80x25"), "m" a marker, any other
//     code Other; elements after the third are passed over;
//   - a blank line is no event; anything else (not JSON, a wrong type, a
//     raw control byte in a string, half a surrogate pair) is one Broken
//     event, which a reader skips;
//   - a cut last line waits for its line end; a line longer than kMaxLine
//     is one Broken event, however long it grows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilkicano {

/// One line of an asciicast v2 recording.
struct CastEvent {
  enum class Kind { Header, Output, Resize, Marker, Other, Broken };
  Kind kind = Kind::Broken;
  double seconds = 0;  // of an event, from the start
  int width = 0;       // of the header and of a resize
  int height = 0;
  /// Of an output event the bytes written, of a marker its label, of the
  /// header its title.
  std::string text;
  /// Of the header: its timestamp (0 when it has none) and env.TERM.
  long long timestamp = 0;
  std::string term;
};

/// Parses one line (without its line end).
CastEvent parseCastLine(std::string_view line);

/// Turns the bytes of a growing recording into events: only complete lines
/// count, the rest waits for the next bytes.
class CastReader {
 public:
  /// The longest line kept: more than a recorder's longest output event
  /// (CastRecorder::kChunk bytes, each escaped in at most 6).
  static constexpr std::size_t kMaxLine = 128 * 1024;

  std::vector<CastEvent> feed(std::string_view bytes);
  /// Bytes held back, waiting for their line end.
  std::size_t pending() const { return partial_.size(); }

 private:
  std::string partial_;
  bool overlong_ = false;  // the line in progress passed kMaxLine
};

/// A whole decimal number from `low` to `high`, of at most 12 digits and
/// nothing else: a recording's sizes, and the door's numeric settings.
std::optional<unsigned long long> wholeNumber(std::string_view text, unsigned long long low,
                                              unsigned long long high);

}  // namespace tilkicano

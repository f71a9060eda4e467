// The recording of a run: the bytes the program writes, with their times, as
// an asciicast v2 file (newline-delimited JSON: a header, then one event a
// line), and the questions marked in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "terminal/byte_transport.h"

namespace tilkicano {

/// Seam: the file a recording goes to, given by the platform. Each call
/// appends one whole line, its line end included, and hands it out of the
/// program at once, so that a kill at any moment leaves a file that ends with
/// a whole line.
class LineAppender {
 public:
  virtual ~LineAppender() = default;
  /// False when the line could not be appended whole; the file then ends
  /// with the line before it, and the recording stops.
  virtual bool append(std::string_view line) = 0;
};

/// The header's facts about the run.
struct CastHeader {
  int width = 80;
  int height = 25;
  /// When the run began, in seconds since 1970 (UTC).
  long long timestamp = 0;
  std::string title = "tilkicano";
  /// TERM as the program saw it; left out of the header when empty.
  std::string term;
};

/// A ByteWriter that hands every write on to `out` unchanged and then
/// appends it to the recording as one output event ("o"), its time the
/// milliseconds since the start on `clock`'s monotonic clock. Besides, a
/// resize event ("r") for each change of the terminal's size and a marker
/// ("m") where asked. Nothing of the run depends on the recording: when the
/// file fails, the recording stops and the bytes still go to `out`.
///
/// Memory stays bounded: a write longer than kChunk bytes becomes several
/// events of the same time, and nothing is kept from one event to the next
/// but an unfinished UTF-8 character (at most 3 bytes).
class CastRecorder : public ByteWriter {
 public:
  /// The most bytes of output one event holds.
  static constexpr std::size_t kChunk = 16384;

  /// Writes the header at once.
  CastRecorder(ByteWriter& out, LineAppender& file, ByteSource& clock, const CastHeader& header);

  void write(std::string_view bytes) override;
  /// The terminal now has this size; recorded when it differs from the last.
  void resized(int width, int height);
  /// A marker with this label, after the output so far.
  void mark(std::string_view label);
  /// True once the file failed; nothing more is recorded.
  bool stopped() const { return stopped_; }

 private:
  void appendEvent(char code, std::string_view text);
  void appendTime();
  void finishLine();

  ByteWriter& out_;
  LineAppender& file_;
  ByteSource& clock_;
  long long start_;
  long long last_ = 0;  // the last event's time, so that times never go back
  int width_;
  int height_;
  std::string pending_;  // the start of a UTF-8 character the next write ends
  std::string line_;
  bool stopped_ = false;
};

/// `text` as the inside of a JSON string: `"` and `\` escaped, every control
/// byte (and DEL) as \u00XX, valid UTF-8 as it is, and each piece of
/// invalid UTF-8 (a byte no character starts with, or the valid start of a
/// character that breaks off) as one U+FFFD. A character cut off at the end
/// of `text` is put in `rest` when `rest` is given (to go before the next
/// text), and is otherwise invalid.
void appendJsonString(std::string& out, std::string_view text, std::string* rest = nullptr);

/// The line editor's questions, marked in a recording: a screen sink beside
/// the one that draws, after it, so that each marker follows the bytes that
/// show its question. A question is the moment the line editor starts
/// waiting for an answer; its label is the first words before the cursor.
class QuestionMarks : public ScreenSink {
 public:
  explicit QuestionMarks(CastRecorder& recorder) : recorder_(recorder) {}
  void present(const Screen& screen) override;
  void bell() override {}
  void beforeScroll(const Screen&) override {}
  /// The marker of the end of the run.
  void ended() { recorder_.mark(kEndLabel); }

  static constexpr std::string_view kEndLabel = "Son";

  /// The label of the question the screen shows: the words before the
  /// cursor on its row (or those of the row above, where the cursor's row
  /// holds only the prompt's "?"), at most kLabelWords of them and
  /// kLabelBytes bytes.
  static std::string label(const Screen& screen);
  static constexpr int kLabelWords = 6;
  static constexpr std::size_t kLabelBytes = 48;

 private:
  CastRecorder& recorder_;
  bool cursorWasVisible_ = false;
};

}  // namespace tilkicano

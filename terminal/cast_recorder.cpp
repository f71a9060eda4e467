// The recording: each write as one asciicast v2 line, appended at once.
#include "terminal/cast_recorder.h"

#include <algorithm>

#include "terminal/transcript_sink.h"
#include "terminal/utf8_sequence.h"

namespace tilkicano {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendNumber(std::string& out, long long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text, std::string* rest) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(byte);
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < text.size() &&
           utf8Continues(byte, valid, static_cast<unsigned char>(text[i + valid]))) {
      ++valid;
    }
    if (length > 0 && valid == length) {
      out.append(text.substr(i, length));
      i += length;
    } else if (valid > 0 && i + valid == text.size() && rest != nullptr) {
      *rest = text.substr(i);  // cut off: the next text ends it
      return;
    } else {
      // An invalid sequence: one replacement for its lead, then go on with
      // the byte that broke it.
      out += kReplacement;
      i += std::max<std::size_t>(valid, 1);
    }
  }
}

CastRecorder::CastRecorder(ByteWriter& out, LineAppender& file, ByteSource& clock,
                           const CastHeader& header)
    : out_(out),
      file_(file),
      clock_(clock),
      start_(clock.monotonicMs()),
      width_(header.width),
      height_(header.height) {
  line_ = "{\"version\": 2, \"width\": ";
  appendNumber(line_, header.width);
  line_ += ", \"height\": ";
  appendNumber(line_, header.height);
  line_ += ", \"timestamp\": ";
  appendNumber(line_, std::max(0LL, header.timestamp));
  line_ += ", \"title\": \"";
  appendJsonString(line_, header.title);
  line_ += "\", \"env\": {";
  if (!header.term.empty()) {
    line_ += "\"TERM\": \"";
    appendJsonString(line_, header.term);
    line_ += '"';
  }
  line_ += "}}";
  finishLine();
}

void CastRecorder::write(std::string_view bytes) {
  out_.write(bytes);
  while (!bytes.empty() && !stopped_) {
    const std::string_view chunk = bytes.substr(0, kChunk);
    bytes.remove_prefix(chunk.size());
    std::string text = std::move(pending_);
    pending_.clear();
    text.append(chunk);
    appendTime();
    line_ += "\"o\", \"";
    appendJsonString(line_, text, &pending_);
    line_ += "\"]";
    finishLine();
  }
}

void CastRecorder::resized(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  std::string size;
  appendNumber(size, width);
  size.push_back('x');
  appendNumber(size, height);
  appendEvent('r', size);
}

void CastRecorder::mark(std::string_view label) { appendEvent('m', label); }

void CastRecorder::appendEvent(char code, std::string_view text) {
  if (stopped_) return;
  appendTime();
  line_ += '"';
  line_.push_back(code);
  line_ += "\", \"";
  appendJsonString(line_, text);
  line_ += "\"]";
  finishLine();
}

void CastRecorder::appendTime() {
  last_ = std::max(last_, clock_.monotonicMs() - start_);
  // Emptied and grown by one: g++ 12 at -O3 takes an assignment of "[" for
  // an overlapping copy and warns.
  line_.clear();
  line_.push_back('[');
  appendNumber(line_, last_ / 1000);
  line_.push_back('.');
  const long long ms = last_ % 1000;
  line_.push_back(static_cast<char>('0' + ms / 100));
  line_.push_back(static_cast<char>('0' + ms / 10 % 10));
  line_.push_back(static_cast<char>('0' + ms % 10));
  line_ += ", ";
}

void CastRecorder::finishLine() {
  line_.push_back('\n');
  if (!stopped_ && !file_.append(line_)) stopped_ = true;
  // A long write's line is not kept for the rest of the run.
  if (line_.capacity() > 2 * kChunk) std::string().swap(line_);
}

void QuestionMarks::present(const Screen& screen) {
  const bool visible = screen.cursorVisible();
  if (visible && !cursorWasVisible_ && TranscriptSink::atAnswerStart(screen)) {
    recorder_.mark(label(screen));
  }
  cursorWasVisible_ = visible;
}

namespace {

// The words of cells 1..end-1 of a row, one blank between each two.
std::string rowWords(const Screen& screen, int row, int end) {
  std::string codes;
  bool inWord = false;
  for (int column = 1; column < end; ++column) {
    const std::uint8_t code = screen.cell(row, column);
    if (isBlankCell(code)) {
      inWord = false;
      continue;
    }
    if (!inWord && !codes.empty()) codes.push_back(' ');
    inWord = true;
    codes.push_back(static_cast<char>(code));
  }
  return codes;
}

}  // namespace

std::string QuestionMarks::label(const Screen& screen) {
  // The prompt's row before the cursor; where that is only the prompt's
  // mark, the question stands on the row above.
  const int row = screen.row();
  std::string codes = rowWords(screen, row, std::min(screen.column(), screen.width() + 1));
  if ((codes.empty() || codes == "?") && row > 1) {
    codes = rowWords(screen, row - 1, screen.width() + 1);
  }
  // The first words, and no more bytes than a label holds, cut before a
  // character that would not fit whole.
  std::size_t cut = 0;
  int words = 0;
  while (cut < codes.size() && words < kLabelWords) {
    const std::size_t blank = codes.find(' ', cut);
    cut = blank == std::string::npos ? codes.size() : blank + 1;
    ++words;
  }
  std::string text = fromCp857(codes.substr(0, cut));
  if (text.size() > kLabelBytes) {
    std::size_t end = kLabelBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace tilkicano

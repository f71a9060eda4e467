// The reader of recordings: a small JSON reader of one line, the header
// and events read from it, and the lines of a growing file.
#include "terminal/cast_reader.h"

#include <cstdio>

namespace tilkicano {
namespace {

// A small reader of the JSON of one recording line.
class Json {
 public:
  explicit Json(std::string_view text) : text_(text) {}

  void space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  // Skips blanks, then consumes `c` if it is next. On a mismatch only the blanks are gone, so
  // callers can try one alternative after another.
  bool take(char c) {
    space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool peek(char c) {
    space();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool atEnd() {
    space();
    return at_ == text_.size();
  }

  // Collects the run of characters a number can hold, then has sscanf read one value from it. %n
  // tells how many characters that took, and a remainder refuses the whole run: of "1-2" only 1 of
  // 3 is used.
  std::optional<double> number() {
    space();
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
      ++at_;
    if (start == at_) return std::nullopt;
    const std::string digits(text_.substr(start, at_ - start));
    double value = 0;
    int used = 0;
    if (std::sscanf(digits.c_str(), "%lf%n", &value, &used) != 1 ||
        static_cast<size_t>(used) != digits.size())
      return std::nullopt;
    return value;
  }

  // Returns the string with its escapes decoded, or nothing when it does not open, holds a bad
  // escape or never closes. A failure can leave the position inside the string, so callers give up
  // the whole line.
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // The cast matters where char is signed: the bytes of a raw UTF-8 letter would be negative
      // there and be refused as control bytes.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          unsigned long code = *unit;
          if (code >= 0xD800 && code < 0xDC00) {  // a pair's first half
            if (at_ + 1 >= text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u')
              return std::nullopt;
            at_ += 2;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return std::nullopt;
          }
          utf8(code, out);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Any value, passed over; false when it is not JSON.
  bool skipValue(int depth = 0) {
    // Bounds the recursion on nested arrays and objects: the outermost value has depth 0, and one
    // at depth 17 is refused.
    if (depth > 16) return false;
    space();
    if (peek('"')) return string().has_value();
    if (take('{')) {
      if (take('}')) return true;
      do {
        if (!string() || !take(':') || !skipValue(depth + 1)) return false;
      } while (take(','));
      return take('}');
    }
    if (take('[')) {
      if (take(']')) return true;
      do {
        if (!skipValue(depth + 1)) return false;
      } while (take(','));
      return take(']');
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return number().has_value();
  }

 private:
  std::optional<unsigned long> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned long value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned long>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned long>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned long>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }
  // Writes one to four bytes, with six bits of the code in each byte after the first: U+00FC gives
  // C3 BC. The code is never a surrogate here, since string() has joined or refused those.
  static void utf8(unsigned long code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view text_;
  // The next unread byte. It never passes text_.size(), which the substr in skipValue relies on
  // not to throw.
  size_t at_ = 0;
};

// Stores a whole size from 1 to 10000, else leaves `out` alone. The range is tested first because
// converting a double that int cannot hold is undefined.
bool sizeIn(double value, int& out) {
  if (value < 1 || value > 10000 || value != static_cast<double>(static_cast<int>(value)))
    return false;
  out = static_cast<int>(value);
  return true;
}

// The header's object, after its "{".
CastEvent parseHeader(Json& json) {
  // The kind stays Broken until the last check has passed, and each failure returns a fresh event,
  // so no half-read field gets out. A width given twice keeps the later one.
  CastEvent event;
  bool version = false;
  if (!json.take('}')) {
    do {
      auto key = json.string();
      if (!key || !json.take(':')) return {};
      if (*key == "version" || *key == "width" || *key == "height" || *key == "timestamp") {
        auto value = json.number();
        if (!value) return {};
        if (*key == "version") {
          if (*value != 2) return {};
          version = true;
        } else if (*key == "timestamp") {
          // A timestamp out of range is ignored and does not break the header. The test has to
          // come before the conversion, which is undefined for a double too large for long long.
          if (*value >= 0 && *value < 1e15) event.timestamp = static_cast<long long>(*value);
        } else if (!sizeIn(*value, *key == "width" ? event.width : event.height)) {
          return {};
        }
      } else if (*key == "title" && json.peek('"')) {
        auto title = json.string();
        if (!title) return {};
        event.text = std::move(*title);
      } else if (*key == "env" && json.take('{')) {
        if (!json.take('}')) {
          do {
            auto name = json.string();
            if (!name || !json.take(':')) return {};
            if (*name == "TERM" && json.peek('"')) {
              auto term = json.string();
              if (!term) return {};
              event.term = std::move(*term);
            } else if (!json.skipValue()) {
              return {};
            }
          } while (json.take(','));
          if (!json.take('}')) return {};
        }
      } else if (!json.skipValue()) {
        return {};
      }
    } while (json.take(','));
    if (!json.take('}')) return {};
  }
  // sizeIn never stores a 0, so a 0 here means the key was absent.
  if (!version || event.width == 0 || event.height == 0 || !json.atEnd()) return {};
  event.kind = CastEvent::Kind::Header;
  return event;
}

// An event's array, after its "[".
CastEvent parseEvent(Json& json) {
  CastEvent event;
  auto seconds = json.number();
  if (!seconds || *seconds < 0 || !json.take(',')) return {};
  auto code = json.string();
  if (!code || !json.take(',')) return {};
  auto data = json.string();
  if (!data) return {};
  while (json.take(','))  // elements after the third are passed over
    if (!json.skipValue()) return {};
  if (!json.take(']') || !json.atEnd()) return {};
  event.seconds = *seconds;
  if (*code == "o" || *code == "m") {
    event.kind = *code == "o" ? CastEvent::Kind::Output : CastEvent::Kind::Marker;
    event.text = std::move(*data);
  } else if (*code == "r") {
    const size_t x = data->find('x');
    // Without an "x" the width takes the whole text, and the height must be refused explicitly:
    // npos + 1 wraps to 0, so "100" would otherwise read as 100x100. In "80x25x2" the height's
    // text is "25x2", which wholeNumber refuses.
    auto width = wholeNumber(std::string_view(*data).substr(0, x), 1, 10000);
    auto height = x == std::string::npos
                      ? std::nullopt
                      : wholeNumber(std::string_view(*data).substr(x + 1), 1, 10000);
    if (!width || !height) return {};
    event.kind = CastEvent::Kind::Resize;
    event.width = static_cast<int>(*width);
    event.height = static_cast<int>(*height);
  } else {
    // The line is well formed, so it is not Broken, but its string is dropped.
    event.kind = CastEvent::Kind::Other;
  }
  return event;
}

}  // namespace

std::optional<unsigned long long> wholeNumber(std::string_view text, unsigned long long low,
                                              unsigned long long high) {
  // Twelve digits, leading zeros included, stay far below the 64-bit limit, so the loop needs no
  // overflow test.
  if (text.empty() || text.size() > 12) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

CastEvent parseCastLine(std::string_view line) {
  Json json(line);
  if (json.take('{')) return parseHeader(json);
  if (json.take('[')) return parseEvent(json);
  return {};
}

// Gathers each line in partial_ and parses it when its line end comes: a line may arrive over many
// calls, and one call may finish several.
std::vector<CastEvent> CastReader::feed(std::string_view bytes) {
  std::vector<CastEvent> events;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      // Tested before the append, so partial_ never exceeds kMaxLine; a line of exactly that
      // length is kept. Once over, the bytes held are dropped and the rest of the line is ignored
      // up to its end.
      if (partial_.size() + piece.size() > kMaxLine) {
        overlong_ = true;
        partial_.clear();
        partial_.shrink_to_fit();
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    if (overlong_) {
      events.emplace_back();  // Broken
    } else if (partial_.find_first_not_of(" \t\r") != std::string::npos) {
      events.push_back(parseCastLine(partial_));
    }
    // Both are reset at every line end, so an overlong line has no effect on the one after it.
    partial_.clear();
    overlong_ = false;
  }
  return events;
}

}  // namespace tilkicano

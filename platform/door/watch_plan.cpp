#include "platform/door/watch_plan.h"

#include <cstdio>

namespace tilkicano::door {
namespace {

constexpr std::string_view kNotice =
    "Bu konuşma kaydediliyor ve canlı izlenebilir. / "
    "This conversation is recorded and may be watched live.\n";
constexpr std::string_view kEnded =
    "Konuşma bitti; q: liste. / The conversation has ended; q: back to the list.";
constexpr std::string_view kWatchFull =
    "İzleyici yeri dolu, sonra gel. / No room for another watcher, come back later.\n";
constexpr std::string_view kNothingRecorded =
    "Bu kapı konuşmaları kaydetmiyor. / This door records no conversation.\n";

std::optional<unsigned long long> wholeNumber(std::string_view text, unsigned long long low,
                                              unsigned long long high) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool plainFolder(std::string_view path) {
  if (path.size() < 2 || path.size() > 200 || path[0] != '/' || path.back() == '/') return false;
  size_t start = 1;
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

std::string portOf(std::string_view sshConnection) {
  std::string_view port;
  for (int word = 0; word < 4; ++word) {
    const size_t start = sshConnection.find_first_not_of(' ');
    if (start == std::string_view::npos) return "-";
    sshConnection.remove_prefix(start);
    port = sshConnection.substr(0, sshConnection.find(' '));
    sshConnection.remove_prefix(port.size());
  }
  const bool digits =
      !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == port.npos;
  return digits ? std::string(port) : "-";
}

// A small reader of the JSON of one recording line.
class Json {
 public:
  explicit Json(std::string_view text) : text_(text) {}

  void space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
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

  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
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
  size_t at_ = 0;
};

bool sizeIn(double value, int& out) {
  if (value < 1 || value > 10000 || value != static_cast<double>(static_cast<int>(value)))
    return false;
  out = static_cast<int>(value);
  return true;
}

CastEvent parseHeader(Json& json) {
  CastEvent event;
  bool version = false;
  if (!json.take('}')) {
    do {
      auto key = json.string();
      if (!key || !json.take(':')) return {};
      if (*key == "version" || *key == "width" || *key == "height") {
        auto value = json.number();
        if (!value) return {};
        if (*key == "version") {
          if (*value != 2) return {};
          version = true;
        } else if (!sizeIn(*value, *key == "width" ? event.width : event.height)) {
          return {};
        }
      } else if (!json.skipValue()) {
        return {};
      }
    } while (json.take(','));
    if (!json.take('}')) return {};
  }
  if (!version || event.width == 0 || event.height == 0 || !json.atEnd()) return {};
  event.kind = CastEvent::Kind::Header;
  return event;
}

CastEvent parseEvent(Json& json) {
  CastEvent event;
  auto seconds = json.number();
  if (!seconds || *seconds < 0 || !json.take(',')) return {};
  auto code = json.string();
  if (!code || !json.take(',')) return {};
  auto data = json.string();
  if (!data || !json.take(']') || !json.atEnd()) return {};
  event.seconds = *seconds;
  if (*code == "o") {
    event.kind = CastEvent::Kind::Output;
    event.text = std::move(*data);
  } else if (*code == "r") {
    const size_t x = data->find('x');
    auto width = wholeNumber(std::string_view(*data).substr(0, x), 1, 10000);
    auto height = x == std::string::npos
                      ? std::nullopt
                      : wholeNumber(std::string_view(*data).substr(x + 1), 1, 10000);
    if (!width || !height) return {};
    event.kind = CastEvent::Kind::Resize;
    event.width = static_cast<int>(*width);
    event.height = static_cast<int>(*height);
  } else {
    event.kind = CastEvent::Kind::Other;
  }
  return event;
}

}  // namespace

RecordSettings recordSettings(const std::vector<std::string>& environment) {
  RecordSettings settings;
  for (const std::string& entry : environment) {
    const std::string_view view = entry;
    const size_t equals = view.find('=');
    if (equals == view.npos) continue;
    const std::string_view name = view.substr(0, equals), value = view.substr(equals + 1);
    bool good = true;
    if (name == kRecordVariable) {
      good = value.empty() || plainFolder(value);
      if (good) settings.folder = value;
    } else if (name == kRecordBytesVariable) {
      auto bytes = wholeNumber(value, 4096, 1ull << 32);
      good = bytes.has_value();
      if (good) settings.fileBytes = *bytes;
    } else if (name == kWatchMaxVariable) {
      auto count = wholeNumber(value, 1, 10000);
      good = count.has_value();
      if (good) settings.maxWatchers = static_cast<long>(*count);
    }
    if (!good && settings.bad.empty()) settings.bad = entry;
  }
  return settings;
}

std::string recordingName(const std::uint8_t (&random)[16]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name;
  for (std::uint8_t byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  return name;
}

bool isRecordingName(std::string_view name) {
  return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == name.npos;
}

std::string_view noticeLine() { return kNotice; }

std::string watcherPlaceName(std::string_view sshConnection, long index) {
  return "tilkicano-watch:" + portOf(sshConnection) + ":" + std::to_string(index);
}

std::string watchingMarkName(std::string_view sshConnection, std::string_view recording,
                             long index) {
  return "tilkicano-watching:" + portOf(sshConnection) + ":" + std::string(recording) + ":" +
         std::to_string(index);
}

CastEvent parseCastLine(std::string_view line) {
  Json json(line);
  if (json.take('{')) return parseHeader(json);
  if (json.take('[')) return parseEvent(json);
  return {};
}

std::vector<CastEvent> CastReader::feed(std::string_view bytes) {
  std::vector<CastEvent> events;
  partial_.append(bytes);
  size_t start = 0;
  for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line = std::string_view(partial_).substr(start, end - start);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;  // a blank line
    events.push_back(parseCastLine(line));
  }
  partial_.erase(0, start);
  return events;
}

std::string Follower::take(std::string_view castBytes) {
  std::string out;
  if (broken_) return out;
  for (CastEvent& event : reader_.feed(castBytes)) {
    const bool first = width_ == 0;
    if (first != (event.kind == CastEvent::Kind::Header)) {
      broken_ = true;  // the header comes first, and only once
      break;
    }
    switch (event.kind) {
      case CastEvent::Kind::Header:
      case CastEvent::Kind::Resize:
        width_ = event.width;
        height_ = event.height;
        break;
      case CastEvent::Kind::Output: out += event.text; break;
      case CastEvent::Kind::Other: break;
      case CastEvent::Kind::Broken: broken_ = true; return out;
    }
  }
  return out;
}

std::string sizeNote(int castWidth, int castHeight, int width, int height) {
  if (width >= castWidth && height >= castHeight) return {};
  const std::string sizes = std::to_string(castWidth) + "x" + std::to_string(castHeight);
  const std::string yours = std::to_string(width) + "x" + std::to_string(height);
  return "Ekranın küçük: konuşma " + sizes + ", seninki " + yours +
         ". / Your terminal is smaller than the conversation: " + sizes + " against " + yours + ".";
}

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
      if (typed_.empty()) return Result::Redraw;
      chosen_ = std::stol(typed_);
      typed_.clear();
      return Result::Choose;
    case 'q':
    case 'Q':
    case '\x03':
    case '\x04': return Result::Quit;
    default: return Result::Nothing;
  }
}

std::string_view endedLine() { return kEnded; }
std::string_view watchFullLine() { return kWatchFull; }
std::string_view nothingRecordedLine() { return kNothingRecorded; }

}  // namespace tilkicano::door

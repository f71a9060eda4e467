// An in-memory terminal for tests and tools: a sink that only counts, and a
// keyboard that plays back scripted bytes through the real keyboard layer.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "terminal/terminal.h"

namespace tilkicano {

/// Takes the console's screen without showing it anywhere; the screen is read
/// from the console itself. Counts what arrives.
class MemorySink : public ScreenSink {
 public:
  void beforeScroll(const Screen&) override { ++scrolls; }
  void present(const Screen&) override { ++presents; }
  void bell() override { ++bells; }

  int scrolls = 0;
  int presents = 0;
  int bells = 0;
};

/// Scripted input bytes in bursts. A burst arrives whole (in reads of at most
/// the reader's buffer), then the input falls silent for longer than the
/// escape timeout; after the last burst the input ends. Its clock stands
/// still, so that only the bursts tell silence from input.
class ScriptedSource : public ByteSource {
 public:
  /// Adds a burst of bytes; an empty one is nothing.
  void add(std::string_view bytes);
  /// True when every burst has been read.
  bool exhausted() const { return bursts_.empty(); }

  Got read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) override;
  long long monotonicMs() override { return 0; }

 private:
  std::deque<std::string> bursts_;
  std::size_t offset_ = 0;  // how much of the first burst has been read
};

/// Keys from scripted bytes, decoded like the bytes of a terminal by the
/// DecodingKeyboard. Each call of type() is one burst: after it the input
/// falls silent, so a lone Esc at its end is the Esc key. Keys are handed out
/// as if each were typed after the screen showed the one before (keyReady()
/// stays false). When all bursts are read, the input ends.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::string_view utf8) { type(utf8); }

  /// Adds a burst of bytes (UTF-8 text, control bytes, escape sequences).
  ScriptedKeyboard& type(std::string_view bytes) {
    source_.add(bytes);
    return *this;
  }

  std::optional<Key> readKey() override { return keyboard_.readKey(); }
  /// Keys and bursts not read yet.
  bool exhausted() const { return source_.exhausted() && !keyboard_.keyReady(); }

 private:
  ScriptedSource source_;
  DecodingKeyboard keyboard_{source_};
};

}  // namespace tilkicano

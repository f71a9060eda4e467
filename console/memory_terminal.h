// An in-memory terminal for tests and tools: a sink that only counts, and a
// keyboard that plays back scripted bytes through the real key decoder.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace tilkicano {

/// Takes the console's screen without showing it anywhere; the screen is read
/// from the console itself. Counts what arrives, for tests.
class MemorySink : public ScreenSink {
 public:
  void beforeScroll(const Screen&) override { ++scrolls; }
  void present(const Screen&) override { ++presents; }
  void bell() override { ++bells; }

  int scrolls = 0;
  int presents = 0;
  int bells = 0;
};

/// Keys from scripted bytes, decoded like the bytes of a terminal. Each call
/// of type() is one burst: after it the input falls silent for longer than
/// the escape timeout, so a lone Esc at its end is the Esc key. When all
/// bursts are read, the input ends.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::string_view utf8) { type(utf8); }

  /// Adds a burst of bytes (UTF-8 text, control bytes, escape sequences).
  ScriptedKeyboard& type(std::string_view bytes);
  /// Adds a key as it is, without going through the decoder.
  ScriptedKeyboard& press(Key key);

  std::optional<Key> readKey() override;
  /// Keys and bursts not read yet.
  bool exhausted() const { return items_.empty() && ready_.empty(); }

 private:
  struct Item {
    bool isKey = false;
    Key key;
    std::string bytes;
  };
  std::deque<Item> items_;
  std::deque<Key> ready_;
};

}  // namespace tilkicano

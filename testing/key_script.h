// Keys as the line editor receives them, for the console's own tests: the
// script is written in keys, not in terminal bytes, so that a fault in the
// key decoder shows in the decoder's tests and not in the editor's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace tilkicano {

/// A list of keys, joined with +: "abc" + press(KeyKind::Home) + "x". Text
/// is UTF-8 and stands for its characters, each one character key with its
/// code page 857 code (toCp857: characters the code page lacks are dropped).
/// Control keys are written as keys, never as control bytes in the text.
class Keys {
 public:
  Keys() = default;
  Keys(Key key) : keys_{key} {}
  Keys(std::size_t count, Key key) : keys_(count, key) {}
  Keys(const char* utf8) : Keys(std::string_view(utf8)) {}
  Keys(const std::string& utf8) : Keys(std::string_view(utf8)) {}
  explicit Keys(std::string_view utf8) {
    for (char c : toCp857(utf8))
      keys_.push_back({KeyKind::Character, static_cast<std::uint8_t>(c)});
  }

  friend Keys operator+(Keys a, const Keys& b) {
    a.keys_.insert(a.keys_.end(), b.keys_.begin(), b.keys_.end());
    return a;
  }

  const std::vector<Key>& list() const { return keys_; }

 private:
  std::vector<Key> keys_;
};

/// One key of a kind that carries no character.
inline Keys press(KeyKind kind) { return Key{kind, 0}; }
/// The character key of one code page 857 code, a glyph control code too.
inline Keys character(std::uint8_t code) { return Key{KeyKind::Character, code}; }

/// A keyboard that plays scripted keys as they are, one a read, as if each
/// were typed after the screen showed the one before (keyReady() stays
/// false). When all are read, the input ends.
class KeyScript : public Keyboard {
 public:
  KeyScript() = default;
  explicit KeyScript(const Keys& keys) { type(keys); }

  /// Adds keys after those not read yet.
  KeyScript& type(const Keys& keys) {
    queue_.insert(queue_.end(), keys.list().begin(), keys.list().end());
    return *this;
  }

  std::optional<Key> readKey() override {
    if (queue_.empty()) return std::nullopt;
    const Key key = queue_.front();
    queue_.pop_front();
    return key;
  }
  /// True when every key has been read.
  bool exhausted() const { return queue_.empty(); }

 private:
  std::deque<Key> queue_;
};

}  // namespace tilkicano

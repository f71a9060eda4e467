// The keys as the line editor sees them, and the keyboard they come from.
// Reached from other rooms through console/console.h.
#pragma once

#include <cstdint>
#include <optional>

namespace tilkicano {

/// What one key press means to the line editor. The decoder turns terminal
/// bytes into these; the editor never sees an escape sequence.
enum class KeyKind : std::uint8_t {
  Character,  // put `code` at the edit position
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,     // Ctrl-Left, Ctrl-B
  WordRight,    // Ctrl-Right, Ctrl-F
  DeleteToEnd,  // Ctrl-End, Ctrl-E
  Escape,       // Esc, Ctrl-U: delete the whole line
  Tab,
  Insert,
  Break,      // Ctrl-C, Ctrl-Break
  EndInsert,  // Ctrl-J: leaves insert mode, changes nothing else
  Beep,       // keys that only sound the bell
  Legend,     // Ctrl-T
  Ignored,    // every other key
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  std::uint8_t code = 0;  // the code page 857 character of a Character key
  bool operator==(const Key&) const = default;
};

/// Where keys come from: on every terminal-like platform the DecodingKeyboard
/// of the terminal room; in tests, scripted keys.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Blocks until the next key; nothing at the end of the input.
  virtual std::optional<Key> readKey() = 0;
  /// True when the next readKey() returns at once with a key already read
  /// and decoded, so that a burst of type-ahead can be handled before the
  /// screen is shown again.
  virtual bool keyReady() const { return false; }
};

}  // namespace tilkicano

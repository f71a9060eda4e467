// Types arbitrary bytes into the line editor, line after line, until the
// input ends, and checks the editor's promises at every wait for a key and at
// every Enter.
//
// Input: the first two bytes choose the screen's width (1..100) and height
// (2..31); the rest are typed, 0xF5 (never part of UTF-8) ending a burst so
// that the input falls silent there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "testing/testing.h"

namespace {

using tilkicano::Console;
using tilkicano::Key;
using tilkicano::Screen;

constexpr std::uint8_t kSilence = 0xF5;

/// Reads the scripted keys, checking the cursor each time the editor waits,
/// and notes where the line started.
class CheckingKeyboard : public tilkicano::Keyboard {
 public:
  std::optional<Key> readKey() override {
    const Screen& s = console->screen();
    if (!s.cursorVisible() || s.wrapPending()) __builtin_trap();
    if (s.row() < 1 || s.row() > s.height() || s.column() < 1 || s.column() > s.width()) {
      __builtin_trap();
    }
    if (firstWait) {
      firstWait = false;
      startRow = s.row();
      startColumn = s.column();
      startScrolls = console->screen().scrolls();
    }
    return keys.readKey();
  }

  tilkicano::ScriptedKeyboard keys;
  const Console* console = nullptr;
  bool firstWait = true;
  int startRow = 0;
  int startColumn = 0;
  long startScrolls = 0;
};

/// The line as the screen shows it from its start cell, where that cell is
/// still on the screen.
void checkShown(const Console& console, const CheckingKeyboard& keyboard, const std::string& line) {
  const Screen& s = console.screen();
  const int startRow =
      keyboard.startRow - static_cast<int>(console.screen().scrolls() - keyboard.startScrolls);
  if (startRow < 1) return;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const long index = static_cast<long>(startRow - 1) * s.width() + (keyboard.startColumn - 1) +
                       static_cast<long>(i);
    const int row = static_cast<int>(index / s.width()) + 1;
    const int column = static_cast<int>(index % s.width()) + 1;
    if (row > s.height() - 1) __builtin_trap();
    if (s.cell(row, column) != static_cast<std::uint8_t>(line[i])) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 100;
  const int height = 2 + data[1] % 30;

  tilkicano::MemorySink sink;
  CheckingKeyboard keyboard;
  Console console(sink, keyboard, width, height);
  keyboard.console = &console;

  std::string burst;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == kSilence) {
      keyboard.keys.type(burst);
      burst.clear();
    } else {
      burst.push_back(static_cast<char>(data[i]));
    }
  }
  keyboard.keys.type(burst);

  while (!keyboard.keys.exhausted()) {
    console.screen().putText("? ");
    keyboard.firstWait = true;
    try {
      const std::string line = console.editLine();
      if (line.size() > 255) __builtin_trap();
      for (char c : line) {
        if (!tilkicano::isLineCharacter(static_cast<std::uint8_t>(c))) __builtin_trap();
      }
      if (console.screen().cursorVisible()) __builtin_trap();
      checkShown(console, keyboard, line);
      console.screen().lineEnd();
    } catch (const tilkicano::RunEnded&) {
      // A break or the end of the input; go on with the keys that are left.
      if (console.screen().cursorVisible()) __builtin_trap();
      console.screen().lineEnd();
    }
  }
  return 0;
}

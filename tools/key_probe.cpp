// A developer's tool, never installed: shows what the key decoder makes of
// each key pressed in this terminal, one line a key, until Ctrl-C.
#include <string>

#include "console/console.h"
#include "console/posix_terminal.h"

namespace {

const char* kindName(tilkicano::KeyKind kind) {
  using tilkicano::KeyKind;
  switch (kind) {
    case KeyKind::Character: return "Character";
    case KeyKind::Enter: return "Enter";
    case KeyKind::Backspace: return "Backspace";
    case KeyKind::Delete: return "Delete";
    case KeyKind::Left: return "Left";
    case KeyKind::Right: return "Right";
    case KeyKind::Home: return "Home";
    case KeyKind::End: return "End";
    case KeyKind::WordLeft: return "WordLeft";
    case KeyKind::WordRight: return "WordRight";
    case KeyKind::DeleteToEnd: return "DeleteToEnd";
    case KeyKind::Escape: return "Escape";
    case KeyKind::Tab: return "Tab";
    case KeyKind::Insert: return "Insert";
    case KeyKind::Break: return "Break";
    case KeyKind::Nothing: return "Nothing";
    case KeyKind::Beep: return "Beep";
    case KeyKind::Legend: return "Legend";
    case KeyKind::Ignored: return "Ignored";
  }
  return "?";
}

}  // namespace

int main() {
  using namespace tilkicano;
  PosixTerminal terminal;  // raw mode until the end, then the modes come back
  terminal.writer().write("Press keys; Ctrl-C ends.\r\n");
  while (auto key = terminal.keyboard().readKey()) {
    std::string line = kindName(key->kind);
    if (key->kind == KeyKind::Character) {
      const char hex[] = "0123456789ABCDEF";
      line += " 0x";
      line += hex[key->code >> 4];
      line += hex[key->code & 0xF];
      line += " " + fromCp857(std::string(1, static_cast<char>(key->code)));
    }
    terminal.writer().write(line + "\r\n");
    if (key->kind == KeyKind::Break) break;
  }
  return 0;
}

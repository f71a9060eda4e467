// A developer's tool, never installed: shows what the key decoder makes of
// each key pressed in this terminal, one line a key, until Ctrl-C.
#include <string>

#include "console/console.h"
#include "platform/posix/posix_terminal.h"
#include "terminal/key_decoder.h"

int main() {
  using namespace tilkicano;
  PosixTerminal terminal;  // the modes come back at the end
  terminal.takeBack();     // raw mode from here on
  terminal.writer().write("Press keys; Ctrl-C ends.\r\n");
  while (auto key = terminal.keyboard().readKey()) {
    std::string line = keyKindName(key->kind);
    if (key->kind == KeyKind::Character) {
      const char hex[] = "0123456789ABCDEF";
      line += " 0x";
      line += hex[key->code >> 4];
      line += hex[key->code & 0xF];
      // Appended in pieces: g++ 12 at -O3 takes `" " + std::string&&` for an
      // overlapping copy (-Wrestrict).
      line += ' ';
      line += fromCp857(std::string(1, static_cast<char>(key->code)));
    }
    terminal.writer().write(line + "\r\n");
    if (key->kind == KeyKind::Break) break;
  }
  return 0;
}

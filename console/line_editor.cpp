// Placeholder line editor: characters and Enter.
#include "console/console.h"

namespace tilkicano {

std::string Console::editLine() {
  std::string line;
  for (;;) {
    setCursorVisible(true);
    flush();
    auto key = nextKey();
    setCursorVisible(false);
    if (!key) throw RunEnded();
    if (key->kind == KeyKind::Enter) { flush(); return line; }
    if (key->kind == KeyKind::Character && line.size() < 255) {
      line.push_back(static_cast<char>(key->code));
      putChar(key->code);
    }
  }
}

}  // namespace tilkicano

// Placeholder decoder: printable ASCII, CR and Backspace only.
#include "console/key_decoder.h"

namespace tilkicano {

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}
KeyDecoder::KeyDecoder(Options options) : options_(options) {}

void KeyDecoder::feed(std::uint8_t byte, std::vector<Key>& out) {
  if (byte == '\r') out.push_back({KeyKind::Enter, 0});
  else if (byte == 0x7F) out.push_back({KeyKind::Backspace, 0});
  else if (byte >= 0x20 && byte < 0x7F) out.push_back({KeyKind::Character, byte});
}

bool KeyDecoder::pending() const { return false; }
void KeyDecoder::timeout(std::vector<Key>&) {}

}  // namespace tilkicano

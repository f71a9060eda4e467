// Placeholder decoder: UTF-8 characters, CR and Backspace only.
#include "console/key_decoder.h"

namespace tilkicano {

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}
KeyDecoder::KeyDecoder(Options options) : options_(options) {}

void KeyDecoder::feed(std::uint8_t byte, std::vector<Key>& out) {
  if (utf8Remaining_ > 0) {
    // Each further byte adds six low bits: for C3 A7 the lead gives 3, then 3 * 64 + 0x27 = 0xE7,
    // the letter ç.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--utf8Remaining_ == 0) {
      // A character that code page 857 lacks produces no key at all.
      if (auto code = cp857Of(codePoint_)) out.push_back({KeyKind::Character, *code});
    }
    return;
  }
  // The lead byte's high bits tell how many bytes follow, one or two here.
  if ((byte & 0xE0) == 0xC0) { codePoint_ = byte & 0x1F; utf8Remaining_ = 1; return; }
  if ((byte & 0xF0) == 0xE0) { codePoint_ = byte & 0x0F; utf8Remaining_ = 2; return; }
  if (byte == '\r') out.push_back({KeyKind::Enter, 0});
  else if (byte == 0x7F) out.push_back({KeyKind::Backspace, 0});
  else if (byte >= 0x20 && byte < 0x7F) out.push_back({KeyKind::Character, byte});
}

bool KeyDecoder::pending() const { return false; }
void KeyDecoder::timeout(std::vector<Key>&) {}

}  // namespace tilkicano

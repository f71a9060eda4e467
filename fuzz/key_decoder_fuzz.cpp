// Feeds arbitrary bytes to the key decoder, with the input falling silent at
// arbitrary points, and checks what every decoded key must be.
//
// Input: the first byte chooses the options; every later byte is fed, except
// 0xF5 (never part of UTF-8), which stands for the escape timeout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

constexpr std::uint8_t kSilence = 0xF5;

/// Codes no text item may hold, so no character key may carry them.
bool forbiddenInText(std::uint8_t code) {
  return code == 0x00 || code == 0x07 || (code >= 0x09 && code <= 0x0D) ||
         (code >= 0x1C && code <= 0x1F);
}

void check(const std::vector<tilkicano::Key>& keys, std::size_t limit) {
  if (keys.size() > limit) __builtin_trap();  // one byte completes at most two keys
  for (const tilkicano::Key& key : keys) {
    if (key.kind == tilkicano::KeyKind::Character && forbiddenInText(key.code)) __builtin_trap();
    if (key.kind != tilkicano::KeyKind::Character && key.code != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tilkicano::KeyDecoder::Options options;
  options.lineFeedIsEnter = (data[0] & 1) != 0;
  tilkicano::KeyDecoder decoder(options);

  std::vector<tilkicano::Key> keys;
  for (std::size_t i = 1; i < size; ++i) {
    keys.clear();
    if (data[i] == kSilence) {
      decoder.timeout(keys);
      if (decoder.pending()) __builtin_trap();
    } else {
      decoder.feed(data[i], keys);
    }
    check(keys, 2);
  }

  // Whatever came before, silence brings the decoder back to plain typing.
  keys.clear();
  decoder.finish(keys);
  check(keys, 2);
  if (decoder.pending()) __builtin_trap();
  keys.clear();
  decoder.feed('a', keys);
  if (keys.size() != 1 || keys[0] != tilkicano::Key{tilkicano::KeyKind::Character, 'a'})
    __builtin_trap();
  return 0;
}

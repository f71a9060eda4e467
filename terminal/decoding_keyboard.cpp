#include "terminal/decoding_keyboard.h"

#include <algorithm>
#include <array>

namespace tilkicano {

DecodingKeyboard::DecodingKeyboard(ByteSource& source, KeyDecoder::Options options)
    : source_(source), decoder_(options) {
  queue_.reserve(kReadChunk + 1);
}

std::optional<Key> DecodingKeyboard::readKey() {
  for (;;) {
    if (source_.checkpoint()) return Key{KeyKind::Break, 0};
    if (head_ < queue_.size()) return queue_[head_++];
    queue_.clear();
    head_ = 0;
    if (ended_) return std::nullopt;
    fill();
  }
}

void DecodingKeyboard::fill() {
  // Without a held sequence: wait as long as it takes. With one: only for
  // the rest of the escape timeout since the last byte.
  int timeoutMs = -1;
  if (decoder_.pending()) {
    const long long left = lastByteAtMs_ + KeyDecoder::kEscapeTimeoutMs - source_.monotonicMs();
    timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, KeyDecoder::kEscapeTimeoutMs));
  }
  std::array<std::uint8_t, kReadChunk> buffer;
  std::size_t n = 0;
  switch (source_.read(buffer, n, timeoutMs)) {
    case ByteSource::Got::Interrupted: return;
    case ByteSource::Got::Silence:
      decoder_.timeout(queue_);  // a lone Esc is the Esc key
      return;
    case ByteSource::Got::End:
      decoder_.finish(queue_);
      ended_ = true;
      return;
    case ByteSource::Got::Bytes:
      lastByteAtMs_ = source_.monotonicMs();
      for (std::size_t i = 0; i < std::min(n, buffer.size()); ++i) decoder_.feed(buffer[i], queue_);
      return;
  }
}

}  // namespace tilkicano

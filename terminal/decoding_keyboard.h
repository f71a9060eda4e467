// The keyboard of every terminal-like platform: bytes from a ByteSource,
// decoded into keys.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "console/console.h"
#include "terminal/byte_transport.h"
#include "terminal/key_decoder.h"

namespace tilkicano {

/// Keys decoded from a ByteSource. Bytes are read only when a key is asked
/// for and none is queued, at most kReadChunk at a time, so the queue of
/// decoded keys never holds more than kReadChunk keys and the rest of any
/// type-ahead waits in the source. A held lone Esc or cut sequence is decided
/// after KeyDecoder::kEscapeTimeoutMs of silence since the last byte. At the
/// end of the input every later call returns nothing.
class DecodingKeyboard : public Keyboard {
 public:
  static constexpr std::size_t kReadChunk = 4096;

  explicit DecodingKeyboard(ByteSource& source, KeyDecoder::Options options = {});

  /// The next key, a Break when the source asks for one, nothing at the end
  /// of the input.
  std::optional<Key> readKey() override;
  bool keyReady() const override { return head_ < queue_.size(); }

 private:
  /// Waits for input (or for the rest of the escape timeout) and decodes
  /// what comes; returns early when the wait is cut short.
  void fill();

  ByteSource& source_;
  KeyDecoder decoder_;
  std::vector<Key> queue_;  // decoded keys not handed out yet, from head_ on
  std::size_t head_ = 0;
  bool ended_ = false;
  long long lastByteAtMs_ = 0;
};

}  // namespace tilkicano

// Turns the bytes a Linux terminal sends into keys. Pure: no I/O and no clock;
// the caller says when the input has been silent for the escape timeout.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"

namespace tilkicano {

class KeyDecoder {
 public:
  struct Options {
    /// Input that is not a terminal: LF ends a line like CR (CR LF once).
    bool lineFeedIsEnter = false;
  };

  KeyDecoder();
  explicit KeyDecoder(Options options);

  /// Feeds one byte; the keys it completes are appended to `out`.
  void feed(std::uint8_t byte, std::vector<Key>& out);
  /// True while a lone Esc or an incomplete sequence or UTF-8 character is
  /// held, so that the caller waits at most the escape timeout for more.
  bool pending() const;
  /// The input stayed silent for the escape timeout: what is held is decided
  /// now (a lone Esc becomes the Esc key, a cut sequence is dropped).
  void timeout(std::vector<Key>& out);
  /// The end of the input: like timeout().
  void finish(std::vector<Key>& out) { timeout(out); }

  /// How long the caller waits after a lone Esc before calling timeout().
  static constexpr int kEscapeTimeoutMs = 50;

 private:
  // Owned by the implementation.
  Options options_;
  std::uint8_t state_ = 0;
  std::uint32_t codePoint_ = 0;
  int utf8Remaining_ = 0;
  std::vector<std::uint8_t> sequence_;
  bool lastWasCr_ = false;
};

}  // namespace tilkicano

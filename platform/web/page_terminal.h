// The page's terminal seams: the bytes the renderer writes go to the xterm.js
// terminal of the page, and the keys typed there come back as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "terminal/terminal.h"

namespace tilkicano {

/// Hands each write of the renderer to the page as one term.write.
class PageWriter : public ByteWriter {
 public:
  /// One term.write of exactly these bytes.
  void write(std::string_view bytes) override;
};

/// The bytes of the page's onData events, one event after another. An event
/// is one whole key or one paste, so its end counts as the silence that
/// completes a lone Esc or a cut sequence: the first timed read after the
/// last byte of an event reports Silence at once, and Esc followed by a
/// letter in two events stays two keys. The input never ends.
class PageByteSource : public ByteSource {
 public:
  /// `blocked` is called after each read that had to wait for the page.
  explicit PageByteSource(std::function<void()> blocked);
  /// Bytes of the oldest event (at most into.size() of them; the rest of a
  /// longer event comes with the next reads), or Silence after a whole event
  /// or when timeoutMs passed without one.
  Got read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) override;
  /// Milliseconds since the page started, from performance.now().
  long long monotonicMs() override;
  /// Milliseconds spent waiting for the page's input so far.
  double blockedMs() const { return blockedMs_; }

 private:
  std::function<void()> blocked_;
  bool eventEnded_ = false;
  double blockedMs_ = 0;
};

}  // namespace tilkicano

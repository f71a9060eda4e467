// The byte transport of a terminal-like platform: what the renderer writes,
// and what the keyboard reads, with the time it waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tilkicano {

/// Seam: where the renderer's bytes go. Each call is one write of the whole
/// buffer (a real terminal: one write() on the tty).
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual void write(std::string_view bytes) = 0;
};

/// Seam: where a terminal's input bytes come from.
class ByteSource {
 public:
  enum class Got : std::uint8_t {
    Bytes,        // `n` >= 1 bytes were put at the start of `into`
    Silence,      // the time ran out with nothing to read
    Interrupted,  // the wait was cut short; the keyboard asks again
    End,          // the input is over for good
  };

  virtual ~ByteSource() = default;
  /// Waits at most `timeoutMs` (-1: as long as it takes) for input and reads
  /// what has come, at most into.size() bytes.
  virtual Got read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) = 0;
  /// Milliseconds on a clock that never jumps, for the escape timeout.
  virtual long long monotonicMs() = 0;
  /// Called before each key is handed out: the platform acts on what came
  /// from outside the input (signals: it may repaint, stop or end the
  /// process there) and says whether that asks for a Break.
  virtual bool checkpoint() { return false; }
};

}  // namespace tilkicano

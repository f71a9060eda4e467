// Feeds arbitrary bytes to the reader of recordings in arbitrary pieces, as
// a recording that someone else wrote would arrive, and checks what every
// event and the reader itself must be.
//
// Input: the first byte chooses the length of the pieces; the rest is the
// recording.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/cast_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tilkicano::CastReader reader;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    for (const tilkicano::CastEvent& event : reader.feed(part)) {
      using Kind = tilkicano::CastEvent::Kind;
      ++lines;
      const bool sized = event.kind == Kind::Header || event.kind == Kind::Resize;
      if (sized &&
          (event.width < 1 || event.width > 10000 || event.height < 1 || event.height > 10000))
        __builtin_trap();
      if (!sized && (event.width != 0 || event.height != 0)) __builtin_trap();
      if (event.kind != Kind::Header && event.kind != Kind::Broken && !(event.seconds >= 0))
        __builtin_trap();
      if (event.text.size() > tilkicano::CastReader::kMaxLine) __builtin_trap();
    }
    if (reader.pending() > tilkicano::CastReader::kMaxLine) __builtin_trap();
  }
  // No more events than line ends.
  std::size_t ends = 0;
  for (char c : bytes) ends += c == '\n';
  if (lines > ends) __builtin_trap();
  // One line parsed alone is the same as through the reader.
  const std::string_view first = bytes.substr(0, bytes.find('\n'));
  if (first.size() < bytes.size() && first.find_first_not_of(" \t\r") != std::string_view::npos &&
      first.size() <= tilkicano::CastReader::kMaxLine) {
    tilkicano::CastReader again;
    const auto events = again.feed(bytes.substr(0, first.size() + 1));
    if (events.size() != 1 || events[0].kind != tilkicano::parseCastLine(first).kind)
      __builtin_trap();
  }
  return 0;
}

// The page's terminal: xterm.js bytes in and out through the page's script
// (page.js), which keeps the onData events in a queue until the program
// takes them.
#include "platform/web/page_terminal.h"

#include <emscripten.h>

#include <utility>

namespace tilkicano {
namespace {

// clang-format off
// One term.write of a copy of these bytes.
EM_JS(void, pageWrite, (const char* bytes, int length), {
  Module.tilkicanoWrite(HEAPU8.slice(bytes, bytes + length));
});

// 1 when an onData event waits in the page's queue.
EM_JS(int, pageHasInput, (), {
  return Module.tilkicanoHasInput() ? 1 : 0;
});

// Resolves to 1 when an event is queued, 0 when timeoutMs (-1: no limit)
// passed first; the program sleeps meanwhile.
EM_ASYNC_JS(int, pageWaitInput, (int timeoutMs), {
  return (await Module.tilkicanoWaitInput(timeoutMs)) ? 1 : 0;
});

// Copies at most `capacity` bytes of the oldest event to `into`; sets
// *ended to 1 when that was the event's last byte.
EM_JS(int, pageTakeInput, (std::uint8_t* into, int capacity, int* ended), {
  const taken = Module.tilkicanoTakeInput(capacity);
  HEAPU8.set(taken.bytes, into);
  HEAP32[ended >> 2] = taken.last ? 1 : 0;
  return taken.bytes.length;
});
// clang-format on

}  // namespace

void PageWriter::write(std::string_view bytes) {
  if (bytes.empty()) return;
  pageWrite(bytes.data(), static_cast<int>(bytes.size()));
}

PageByteSource::PageByteSource(std::function<void()> blocked) : blocked_(std::move(blocked)) {}

ByteSource::Got PageByteSource::read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) {
  n = 0;
  if (eventEnded_ && timeoutMs >= 0) {
    eventEnded_ = false;
    return Got::Silence;
  }
  eventEnded_ = false;
  if (into.empty()) return Got::Silence;
  if (pageHasInput() == 0) {
    if (timeoutMs == 0) return Got::Silence;
    const double start = emscripten_get_now();
    const int got = pageWaitInput(timeoutMs);
    blockedMs_ += emscripten_get_now() - start;
    if (blocked_) blocked_();
    if (got == 0) return Got::Silence;
  }
  int ended = 0;
  const int taken = pageTakeInput(into.data(), static_cast<int>(into.size()), &ended);
  if (taken <= 0) return Got::Silence;
  n = static_cast<std::size_t>(taken);
  eventEnded_ = ended != 0;
  return Got::Bytes;
}

long long PageByteSource::monotonicMs() { return static_cast<long long>(emscripten_get_now()); }

}  // namespace tilkicano

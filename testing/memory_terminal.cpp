#include "testing/memory_terminal.h"

#include <algorithm>

namespace tilkicano {

void ScriptedSource::add(std::string_view bytes) {
  if (!bytes.empty()) bursts_.emplace_back(bytes);
}

ByteSource::Got ScriptedSource::read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) {
  n = 0;
  // Between two bursts the input is silent: a reader that waits only for
  // the escape timeout hears nothing.
  if (offset_ == 0 && timeoutMs >= 0) return Got::Silence;
  if (bursts_.empty()) return Got::End;
  const std::string& burst = bursts_.front();
  n = std::min(into.size(), burst.size() - offset_);
  std::copy_n(burst.begin() + static_cast<std::ptrdiff_t>(offset_), n, into.begin());
  offset_ += n;
  if (offset_ == burst.size()) {
    bursts_.pop_front();
    offset_ = 0;
  }
  return Got::Bytes;
}

}  // namespace tilkicano

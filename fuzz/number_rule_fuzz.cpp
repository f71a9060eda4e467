// Feeds arbitrary lines to the number rule and checks what an accepted
// number and its written form must always be.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/answer_rules.h"
#include "console/number_format.h"

namespace {

/// Whether a number item has the promised form: a blank or "-", then digits
/// with at most one point, or a mantissa with an "E", a sign and two exponent
/// digits, then one blank; never longer than 15 characters.
bool wellFormedItem(const std::string& item) {
  if (item.size() < 3 || item.size() > 15) return false;
  if (item.front() != ' ' && item.front() != '-') return false;
  if (item.back() != ' ') return false;
  const std::string body = item.substr(1, item.size() - 2);
  const std::size_t e = body.find('E');
  const std::string mantissa = body.substr(0, e);
  if (mantissa.empty() || mantissa.find('.') != mantissa.rfind('.')) return false;
  if (mantissa == ".") return false;
  for (char c : mantissa) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  if (e != std::string::npos) {
    const std::string power = body.substr(e + 1);
    if (power.size() != 3 || (power[0] != '+' && power[0] != '-')) return false;
    if (power[1] < '0' || power[1] > '9' || power[2] < '0' || power[2] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 255) size = 255;  // the line editor hands over at most 255 characters
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const tilkicano::NumberAnswer first = tilkicano::parseNumberAnswer(line);
  const tilkicano::NumberAnswer second = tilkicano::parseNumberAnswer(line);
  if (first.error != second.error) __builtin_trap();
  if (std::memcmp(&first.value, &second.value, sizeof first.value) != 0) __builtin_trap();

  if (first.error == tilkicano::NumberError::None) {
    if (!std::isfinite(first.value)) __builtin_trap();
    const std::string item = tilkicano::formatNumber(first.value);
    if (!wellFormedItem(item)) __builtin_trap();
    for (char c : item) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
    }
    if (item != tilkicano::formatNumber(first.value)) __builtin_trap();
    // The written form read back gives a number, never a refusal.
    if (tilkicano::parseNumberAnswer(item).error != tilkicano::NumberError::None) __builtin_trap();
  }
  return 0;
}

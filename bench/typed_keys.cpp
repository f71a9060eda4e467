/*
 * Splits scripted input into UTF-8 characters by lead byte and marks every key but a carriage
 * return as echoed.
 */
#include "bench/typed_keys.h"

namespace tilkicano::bench {

std::vector<TypedKey> typedKeys(std::string_view keys) {
  std::vector<TypedKey> out;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(keys[i]);
    // For example, "ş" starts with 0xC5, so it takes two bytes.
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    // substr clamps at the end, so a truncated last character gives a shorter key.
    const std::string key(keys.substr(i, length));
    out.push_back({key, key != "\r"});
    i += length;
  }
  return out;
}

}  // namespace tilkicano::bench

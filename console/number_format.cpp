// Placeholder number items.
#include "console/number_format.h"

#include <cstdio>

namespace tilkicano {

std::string formatNumber(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value < 0 ? -value : value));
  return std::string(value < 0 ? "-" : " ") + buffer + " ";
}

std::string formatNumber(std::int16_t value) {
  return formatNumber(static_cast<float>(value));
}

}  // namespace tilkicano

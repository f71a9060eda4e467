// The screen read back as text, row by row, for tests to compare.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace tilkicano {

/// Every row of a console's screen, UTF-8, trailing blanks removed.
inline std::vector<std::string> screenRows(const Console& console) {
  std::vector<std::string> out;
  for (int r = 1; r <= console.height(); ++r) out.push_back(console.screen().rowText(r));
  return out;
}

/// The rows from the first to the last non-empty one.
inline std::vector<std::string> withoutTrailingEmptyRows(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

/// The rows of a console's screen from the first to the last non-empty one.
inline std::vector<std::string> usedRows(const Console& console) {
  return withoutTrailingEmptyRows(screenRows(console));
}

}  // namespace tilkicano

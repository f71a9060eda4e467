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

/// What the memory tools print of a run's end: the rows (UTF-8, trailing
/// blanks removed), then "cursor ROW COLUMN" (1-based, a pending wrap shown
/// in the last column) and "ended last-line" or "ended run-ended".
inline std::string screenReport(const Screen& screen, bool lastLine) {
  std::string out;
  for (int row = 1; row <= screen.height(); ++row) out += screen.rowText(row) + "\n";
  const int column = screen.column() > screen.width() ? screen.width() : screen.column();
  out += "cursor " + std::to_string(screen.row()) + " " + std::to_string(column) + "\n";
  out += std::string("ended ") + (lastLine ? "last-line" : "run-ended") + "\n";
  return out;
}

}  // namespace tilkicano

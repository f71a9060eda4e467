// The web page's figures: measured in headless chromium by the page's own
// benchmark script (tests/web/page_bench.mjs), read back as rows of this
// program's table.
#pragma once

#include <string>
#include <vector>

#include "bench/figure_table.h"

namespace tilkicano::bench {

/// Where the page's benchmark runs: node, its script, the page built with the
/// default tick and the one without waits.
struct PageFiguresSetup {
  std::string node;
  std::string script;
  std::string page;
  std::string pageTest;
  bool quick = false;  // leaves out the whole conversation at the default tick
};

/// Runs the page's benchmark script and returns its rows; a single row that
/// is not measured when the script cannot run or gives no rows.
std::vector<FigureRow> measurePageFigures(const PageFiguresSetup& setup);

}  // namespace tilkicano::bench

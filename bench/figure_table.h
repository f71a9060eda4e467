// The benchmark's report: one row per figure, this program beside its
// limit, the target and whether it is met.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tilkicano::bench {

enum class Verdict { Pass, Fail, Reported, NotMeasured };

struct FigureRow {
  std::string figure;
  std::string program;  // what this program does
  std::string limit;    // the limit beside it, measured in the same run
  std::string target;
  Verdict verdict = Verdict::Reported;
};

/// PASS or FAIL against a target; a figure without a target is only
/// reported.
Verdict verdictOf(bool met);

/// The rows as a Markdown table.
void printTable(std::ostream& out, const std::vector<FigureRow>& rows);

/// Formats a number with a fixed count of decimals.
std::string fixed(double value, int decimals);

/// The median and the 99th percentile (nearest rank) of samples.
struct Spread {
  double median = 0.0;
  double p99 = 0.0;
  std::size_t samples = 0;
};
Spread spreadOf(std::vector<double> samples);

}  // namespace tilkicano::bench

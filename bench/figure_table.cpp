/*
 * Condenses timing samples into a median and a 99th percentile, maps a met or missed target to a
 * verdict, and prints the finished rows as a Markdown table.
 */
#include "bench/figure_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tilkicano::bench {

Verdict verdictOf(bool met) { return met ? Verdict::Pass : Verdict::Fail; }

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Spread spreadOf(std::vector<double> samples) {
  Spread spread;
  spread.samples = samples.size();
  // Without samples both figures stay 0, and the count of 0 tells this apart from a real zero.
  if (samples.empty()) return spread;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  spread.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
  // Nearest rank counts from 1, hence the - 1 for the index: 150 samples give ceil(148.5) = 149,
  // index 148. Below 100 samples the rank equals n, so p99 is the largest sample.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  spread.p99 = samples[std::max<std::size_t>(rank, 1) - 1];
  return spread;
}

void printTable(std::ostream& out, const std::vector<FigureRow>& rows) {
  out << "| Figure | tilkicano | Limit (same run) | Target | Result |\n";
  out << "|---|---|---|---|---|\n";
  for (const FigureRow& row : rows) {
    const char* result = "";
    switch (row.verdict) {
      case Verdict::Pass: result = "PASS"; break;
      case Verdict::Fail: result = "FAIL"; break;
      case Verdict::Reported: result = "reported"; break;
      case Verdict::NotMeasured: result = "NOT MEASURED"; break;
    }
    out << "| " << row.figure << " | " << row.program << " | " << row.limit << " | " << row.target
        << " | " << result << " |\n";
  }
}

}  // namespace tilkicano::bench

/*
 * Runs the page's benchmark script through the shell and turns its tab-separated output into table
 * rows. Each way of getting no figures yields one unmeasured row with the reason in the program
 * column, so the caller's table shows the gap.
 */
#include "bench/page_figures.h"

#include <cstdio>
#include <sstream>

namespace tilkicano::bench {

namespace {

/// A word for the shell, in single quotes.
std::string quoted(const std::string& word) {
  // A single quote cannot appear inside single quotes, so each one closes the word, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Verdict verdictNamed(const std::string& name) {
  if (name == "PASS") return Verdict::Pass;
  if (name == "FAIL") return Verdict::Fail;
  if (name == "reported") return Verdict::Reported;
  // Unknown names end here too, so a verdict that is not recognised never counts as met.
  return Verdict::NotMeasured;
}

/// The rows of the script's output: each line of five fields separated by
/// tabs (figure, the page, limit, target, verdict); other lines are skipped.
std::vector<FigureRow> parsePageRows(const std::string& output) {
  std::vector<FigureRow> rows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    // The text after the last tab is a field as well, even when empty: four tabs make the five
    // fields a row needs.
    fields.push_back(line.substr(start));
    if (fields.size() != 5) continue;
    rows.push_back({fields[0], fields[1], fields[2], fields[3], verdictNamed(fields[4])});
  }
  return rows;
}

}  // namespace

std::vector<FigureRow> measurePageFigures(const PageFiguresSetup& setup) {
  const FigureRow failed{"The web page's figures (tests/web/page_bench.mjs)", "", "", "",
                         Verdict::NotMeasured};
  if (setup.node.empty()) {
    FigureRow row = failed;
    row.program = "node is not installed";
    return {row};
  }
  const std::string command = quoted(setup.node) + " " + quoted(setup.script) + " --rows" +
                              (setup.quick ? " --quick" : "") + " " +
                              quoted("--page=" + setup.page) + " " +
                              quoted("--page-test=" + setup.pageTest);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    FigureRow row = failed;
    row.program = "could not start node";
    return {row};
  }
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  // This is the raw wait status, not the exit code: an exit with 1 shows as 256 in the message. It
  // is reported only when no rows came, so rows printed before a failing exit are kept.
  const int status = pclose(pipe);
  std::vector<FigureRow> rows = parsePageRows(output);
  if (rows.empty()) {
    FigureRow row = failed;
    row.program = "the script gave no figures (status " + std::to_string(status) + ")";
    return {row};
  }
  return rows;
}

}  // namespace tilkicano::bench

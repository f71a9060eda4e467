// The benchmark program: every figure of the program beside its limit,
// measured in one run, with PASS or FAIL where there is a target.
//
//   tilkicano_bench [--quick] [--transcripts] [--no-waits=PROGRAM]
//                   [--default-tick=PROGRAM] [--no-page] [--page=DIR]
//                   [--page-test=DIR] [Google Benchmark flags]
//
// --quick leaves out the conversations with real waits (they take minutes);
// --transcripts prints what the scripted user saw in each conversation;
// --no-waits and --default-tick drive other builds of the program than the
// two built beside this one (tick 0 and the default tick).
// The web page's figures come from its own script in headless chromium, on
// the pages of the web and web-test presets (or --page and --page-test);
// --no-page leaves them out, and so does a run whose default pages are not
// built, with a line that says how to add them.
// The exit status is 1 when a target is missed or a figure could not be
// measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figure_table.h"
#include "bench/in_process_run.h"
#include "bench/page_figures.h"
#include "bench/pty_run.h"
#include "bench/typing_figures.h"

namespace tilkicano::bench {

namespace {

constexpr double kBytesPerCharacterTarget = 1.10;  // times the glyph bytes
constexpr double kCpuShareTarget = 0.005;          // of the wall time
constexpr double kEchoTargetMicros = 1000.0;
constexpr double kDefaultTickNs = TILKICANO_DEFAULT_TICK_NS;
constexpr int kFloorSamples = 2000;

/// Prints Google Benchmark's own table and keeps each benchmark's rate.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      for (const char* counter : {"bytes_per_second", "items_per_second"}) {
        auto found = run.counters.find(counter);
        if (found != run.counters.end()) rates[run.benchmark_name()] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

std::string micros(double value) { return fixed(value, value < 10 ? 1 : 0) + " µs"; }

std::string spreadText(const Spread& spread) {
  return "median " + micros(spread.median) + ", p99 " + micros(spread.p99);
}

constexpr const char* kNotRun = "not run (--benchmark_filter)";

std::string megabytes(double bytesPerSecond) {
  return bytesPerSecond > 0 ? fixed(bytesPerSecond / 1e6, 0) + " MB/s" : kNotRun;
}

FigureRow typingBytesRow(const TypingFigures& t) {
  const double perCharacter =
      static_cast<double>(t.programBytes) / static_cast<double>(t.characters);
  const double glyphs = static_cast<double>(t.glyphBytes) / static_cast<double>(t.characters);
  const double naive = static_cast<double>(t.naiveBytes) / static_cast<double>(t.characters);
  const double ratio = perCharacter / glyphs;
  return {
      "Terminal bytes per typed character (" + std::to_string(t.lines) + " longest lines × " +
          std::to_string(t.rounds) + ", " + std::to_string(t.characters) + " characters, " +
          std::to_string(t.scrolls) + " scrolls)",
      fixed(perCharacter, 3) + " B (" + std::to_string(t.programBytes) + " B)",
      "glyphs alone " + fixed(glyphs, 3) + " B; whole prefix at every step " + fixed(naive, 1) +
          " B",
      "≤ " + fixed(kBytesPerCharacterTarget, 2) + " × glyph bytes (now " + fixed(ratio, 3) + " ×)",
      verdictOf(ratio <= kBytesPerCharacterTarget)};
}

FigureRow typingWritesRow(const TypingFigures& t) {
  return {"write() calls per typeLine step (" + std::to_string(t.steps) + " steps)",
          "at most " + std::to_string(t.mostWritesInAStep) + " (" + std::to_string(t.writes) +
              " writes in all)",
          "1 per step", "≤ 1", verdictOf(t.steps > 0 && t.mostWritesInAStep <= 1)};
}

FigureRow echoRow(const std::string& figure, const std::vector<double>& samples,
                  const std::vector<double>& floorSamples, const std::string& floorName,
                  const std::string& failure) {
  const Spread spread = spreadOf(samples);
  const Spread floor = spreadOf(floorSamples);
  FigureRow row{figure + ", " + std::to_string(spread.samples) + " keys", spreadText(spread),
                floorName + ": " + spreadText(floor), "median and p99 < 1 ms",
                verdictOf(spread.p99 < kEchoTargetMicros && spread.median < kEchoTargetMicros)};
  if (spread.samples == 0 || !failure.empty()) {
    row.program = failure.empty() ? "no keys echoed" : failure;
    row.verdict = Verdict::NotMeasured;
  }
  return row;
}

// A recording's size, its events and the time of its last one.
struct Recording {
  long long bytes = 0;
  long events = 0;
  double seconds = 0.0;
};

Recording readRecording(const std::filesystem::path& path) {
  Recording recording;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  bool header = true;
  while (std::getline(file, line)) {
    recording.bytes += static_cast<long long>(line.size()) + 1;
    if (header) {
      header = false;
      continue;
    }
    ++recording.events;
    if (line.size() > 1) recording.seconds = std::strtod(line.c_str() + 1, nullptr);
  }
  return recording;
}

int run(int argc, char** argv) {
  bool quick = false;
  bool transcripts = false;
  std::string noWaitsProgram = TILKICANO_PROGRAM_NO_WAITS;
  std::string defaultTickProgram = TILKICANO_PROGRAM_DEFAULT_TICK;
  bool page = true;
  bool pageNamed = false;  // --page or --page-test: the page must be measured
  PageFiguresSetup pageSetup{TILKICANO_NODE, TILKICANO_PAGE_BENCH_SCRIPT, TILKICANO_PAGE_DIR,
                             TILKICANO_PAGE_TEST_DIR};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") quick = true;
    if (arg == "--transcripts") transcripts = true;
    if (arg.starts_with("--no-waits=")) noWaitsProgram = arg.substr(arg.find('=') + 1);
    if (arg.starts_with("--default-tick=")) defaultTickProgram = arg.substr(arg.find('=') + 1);
    if (arg == "--no-page") page = false;
    if (arg.starts_with("--page=")) {
      pageSetup.page = arg.substr(arg.find('=') + 1);
      pageNamed = true;
    }
    if (arg.starts_with("--page-test=")) {
      pageSetup.pageTest = arg.substr(arg.find('=') + 1);
      pageNamed = true;
    }
  }
  // The pages are built by emscripten in presets of their own, which a
  // benchmark build does not make: unbuilt and not asked for, they are left
  // out rather than counted as a figure not measured.
  const bool pageBuilt = std::filesystem::exists(pageSetup.page + "/index.html") &&
                         std::filesystem::exists(pageSetup.pageTest + "/index.html");
  const bool pageLeftOut = page && !pageNamed && !pageBuilt;
  if (pageLeftOut) page = false;

  // In-process figures first, with Google Benchmark's own table.
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto rate = [&](const std::string& name) {
    auto found = reporter.rates.find(name);
    return found == reporter.rates.end() ? 0.0 : found->second;
  };

  std::vector<FigureRow> rows;
  const TypingFigures typing = measureTyping();
  rows.push_back(typingBytesRow(typing));
  rows.push_back(typingWritesRow(typing));

  std::cerr << "conversation in process...\n";
  const InProcessRun inProcess = runInProcess();
  std::cerr << "conversation in a pseudo-terminal, no waits...\n";
  const PtyRun noWaits = runInPty({noWaitsProgram, false, 300.0, {}});
  PtyRun realWaits;
  if (!quick) {
    std::cerr << "conversation in a pseudo-terminal, default tick (minutes)...\n";
    realWaits = runInPty({defaultTickProgram, true, 1800.0, {}});
  }
  if (transcripts) {
    std::cerr << "--- in process\n"
              << inProcess.transcript << "\n--- in a pty, no waits\n"
              << noWaits.transcript << "\n--- in a pty, default tick\n"
              << realWaits.transcript << "\n---\n";
  }
  // The same conversations recorded with --record, in a folder of the run's own.
  const std::filesystem::path recordings =
      std::filesystem::temp_directory_path() / ("tilkicano-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(recordings);
  std::cerr << "conversation in a pseudo-terminal, no waits, recorded...\n";
  const PtyRun recordedNoWaits =
      runInPty({noWaitsProgram, false, 300.0, {"--record", (recordings / "a.cast").string()}});
  PtyRun recordedWaits;
  if (!quick) {
    std::cerr << "conversation in a pseudo-terminal, default tick, recorded (minutes)...\n";
    recordedWaits = runInPty(
        {defaultTickProgram, false, 1800.0, {"--record", (recordings / "b.cast").string()}});
  }
  const Recording recorded = readRecording(recordings / "b.cast");
  std::filesystem::remove_all(recordings);
  const std::vector<double> ptyFloor = measurePtyEchoFloor(kFloorSamples);
  const std::vector<double> inProcessFloor = measureEchoFloor(kFloorSamples);

  // CPU share at the default tick.
  {
    FigureRow row{"CPU time / wall time, whole conversation at the default tick (" +
                      fixed(kDefaultTickNs, 0) + " ns), the program in a pty",
                  "", "", "< " + fixed(kCpuShareTarget * 100, 1) + " %", Verdict::NotMeasured};
    if (quick) {
      row.program = "left out (--quick)";
    } else if (!realWaits.completed) {
      row.program = realWaits.failure;
    } else {
      const double share = realWaits.cpuSeconds / realWaits.wallSeconds;
      row.program = fixed(share * 100, 3) + " % (" + fixed(realWaits.cpuSeconds, 3) + " s of " +
                    fixed(realWaits.wallSeconds, 1) + " s)";
      row.limit = "spinning wait " +
                  fixed(realWaits.spinCpuSeconds / realWaits.spinWallSeconds * 100, 1) + " % (" +
                  fixed(realWaits.spinCpuSeconds, 1) + " s of " +
                  fixed(realWaits.spinWallSeconds, 1) + " s)";
      row.verdict = verdictOf(share < kCpuShareTarget);
    }
    rows.push_back(row);
  }

  // Key to echo, whole program and in process.
  {
    const PtyRun& echoRun = quick ? noWaits : realWaits;
    const std::string figure = std::string("Key → echo, the program in a pty") +
                               (quick ? " without waits" : " at the default tick");
    rows.push_back(echoRow(figure, echoRun.echoMicros, ptyFloor, "the pty's own echo",
                           echoRun.completed ? "" : echoRun.failure));
    rows.push_back(echoRow("Key → echo in process, readKey returning → the ByteWriter call",
                           inProcess.echoMicros, inProcessFloor, "decode and render one cell",
                           inProcess.completed ? "" : inProcess.failure));
  }

  // What a recording costs: key to echo with and without it, in the same
  // build without waits, and its bytes per minute at the default tick.
  rows.push_back(echoRow("Key → echo with --record, the program in a pty without waits",
                         recordedNoWaits.echoMicros, noWaits.echoMicros,
                         "the same without --record",
                         recordedNoWaits.completed ? "" : recordedNoWaits.failure));
  {
    FigureRow row{"Bytes of recording per minute of conversation, default tick", "", "", "reported",
                  Verdict::Reported};
    if (quick) {
      row.program = "left out (--quick)";
      row.verdict = Verdict::NotMeasured;
    } else if (!recordedWaits.completed || recorded.seconds <= 0) {
      row.program = recordedWaits.completed ? "no recording read" : recordedWaits.failure;
      row.verdict = Verdict::NotMeasured;
    } else {
      const double minutes = recorded.seconds / 60.0;
      row.program = fixed(static_cast<double>(recorded.bytes) / minutes / 1000.0, 1) + " KB/min (" +
                    std::to_string(recorded.bytes) + " B, " + std::to_string(recorded.events) +
                    " events over " + fixed(recorded.seconds, 1) + " s)";
      row.limit = "the terminal's own bytes: " +
                  fixed(static_cast<double>(recordedWaits.bytesRead) / minutes / 1000.0, 1) +
                  " KB/min";
    }
    rows.push_back(row);
  }

  // The whole conversation without waits: time and memory.
  {
    FigureRow time{"Whole conversation, tick 0, start to exit, the program in a pty", "", "",
                   "reported", Verdict::Reported};
    FigureRow memory{"Peak memory (ru_maxrss) of that conversation", "", "", "reported",
                     Verdict::Reported};
    if (noWaits.completed) {
      time.program = fixed(noWaits.wallSeconds * 1000, 0) + " ms (" +
                     std::to_string(noWaits.answers) + " answers, " + std::to_string(noWaits.keys) +
                     " keys, each awaiting its echo)";
      memory.program = std::to_string(noWaits.maxRssKiB) + " KiB (its own image at most " +
                       std::to_string(noWaits.ownPeakKiB) + " KiB)";
    } else {
      time.program = memory.program = noWaits.failure;
      time.verdict = memory.verdict = Verdict::NotMeasured;
    }
    time.limit = "in process, no terminal: " + fixed(inProcess.wallSeconds * 1000, 1) + " ms";
    memory.limit = "an empty process, true(1), started the same way: " +
                   std::to_string(emptyProcessMaxRssKiB()) + " KiB";
    rows.push_back(time);
    rows.push_back(memory);
  }

  // Per input byte, and one typed character.
  rows.push_back({"parseNumberAnswer per input byte (20 answer lines)",
                  megabytes(rate("BM_ParseNumberAnswer")),
                  "touching each byte once: " + megabytes(rate("BM_ParseNumberAnswerFloor")),
                  "reported", Verdict::Reported});
  rows.push_back({"KeyDecoder::feed per input byte (text, Turkish letters, escape sequences)",
                  megabytes(rate("BM_KeyDecoderFeed")),
                  "touching each byte once: " + megabytes(rate("BM_KeyDecoderFeedFloor")),
                  "reported", Verdict::Reported});
  {
    const double stepSeconds = rate("BM_TypeLineStep") > 0 ? 1.0 / rate("BM_TypeLineStep") : 0.0;
    const double meanWaitSeconds = 499.5 * kDefaultTickNs * 1e-9;
    rows.push_back(
        {"CPU per typeLine step in process (console, renderer; write discarded)",
         stepSeconds > 0 ? micros(stepSeconds * 1e6) : kNotRun,
         "mean wait after a step at the default tick: " + fixed(meanWaitSeconds * 1000, 2) +
             " ms (share " + fixed(stepSeconds / meanWaitSeconds * 100, 4) + " %)",
         "reported", Verdict::Reported});
  }

  if (page) {
    std::cerr << "the web page in headless chromium" << (quick ? "" : " (a minute)") << "...\n";
    pageSetup.quick = quick;
    for (FigureRow& row : measurePageFigures(pageSetup)) rows.push_back(std::move(row));
  }

  std::cout << "\n";
  printTable(std::cout, rows);
  if (pageLeftOut) {
    std::cout << "\nThe web page's figures are left out, its pages are not built: build the web"
                 " and web-test presets first (emcmake, as tests/web/run.sh does), or pass"
                 " --page=DIR --page-test=DIR.\n";
  }
  bool allMet = true;
  for (const FigureRow& row : rows) {
    if (row.verdict == Verdict::Fail || row.verdict == Verdict::NotMeasured) allMet = false;
  }
  return allMet ? 0 : 1;
}

}  // namespace

}  // namespace tilkicano::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return tilkicano::bench::run(argc, argv);
}

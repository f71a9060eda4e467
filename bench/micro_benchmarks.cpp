// Google Benchmark figures: the number rule and the key decoder per input
// byte, each beside the floor of touching every byte once, and the cost of
// one typeLine step on the terminal renderer.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/answer_rules.h"
#include "console/console.h"
#include "presentation/presentation.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_renderer.h"
#include "testing/script_harness.h"

namespace tilkicano::bench {

namespace {

// Answers as users type them: accepted numbers in every form the rule
// knows, and refused lines.
// clang-format off
constexpr std::array<std::string_view, 20> kNumberLines = {
    "30", "175", " 70 ", "4 2", "-7.5", ".5", "0.50", "1e3", "1 E 3", "1000!",
    "&H1F", "&17", "12345678901234567890", "3.402823E+38", "98.5", "abc", "1,5", "1.5%",
    "1e39", "  50  "};
// clang-format on

// Bytes as a terminal sends them: Turkish text, editing keys and escape
// sequences of several kinds, Enter.
std::string keyStream() {
  std::string bytes;
  // clang-format off
  const std::array<std::string_view, 12> parts = {
      "Ayşegül", "\x1b[D", "\x1b[1;5D", "\x7f", "İzmir'de çalışıyorum", "\x1b[3~",
      "\x1b[H", "\x1b[F", "\x1bOH", "ğüşıöç ĞÜŞİÖÇ", "\x1b[1;5C", "\r"};
  // clang-format on
  for (std::string_view part : parts) bytes += part;
  return bytes;
}

// The floor: every byte read once and used.
unsigned touchEachByte(std::string_view bytes) {
  unsigned sum = 0;
  for (char c : bytes) sum += static_cast<unsigned char>(c);
  return sum;
}

void BM_ParseNumberAnswer(benchmark::State& state) {
  long bytes = 0;
  for (std::string_view line : kNumberLines) bytes += static_cast<long>(line.size());
  for (auto _ : state) {
    for (std::string_view line : kNumberLines) {
      NumberAnswer answer = parseNumberAnswer(line);
      benchmark::DoNotOptimize(answer);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ParseNumberAnswer);

void BM_ParseNumberAnswerFloor(benchmark::State& state) {
  long bytes = 0;
  for (std::string_view line : kNumberLines) bytes += static_cast<long>(line.size());
  for (auto _ : state) {
    for (std::string_view line : kNumberLines) {
      benchmark::DoNotOptimize(line.data());
      unsigned sum = touchEachByte(line);
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ParseNumberAnswerFloor);

void BM_KeyDecoderFeed(benchmark::State& state) {
  const std::string bytes = keyStream();
  KeyDecoder decoder;
  std::vector<Key> keys;
  keys.reserve(bytes.size());
  for (auto _ : state) {
    keys.clear();
    for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_KeyDecoderFeed);

void BM_KeyDecoderFeedFloor(benchmark::State& state) {
  const std::string bytes = keyStream();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.data());
    unsigned sum = touchEachByte(bytes);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_KeyDecoderFeedFloor);

class DiscardingWriter : public ByteWriter {
 public:
  void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// One typed character: printLine of the prefix, the cursor back, the shadow
// diff and the bytes built for the terminal (the write itself discarded).
void BM_TypeLineStep(benchmark::State& state) {
  DiscardingWriter writer;
  BasicScriptRun<TerminalRenderer> run({12, 0, 0, 0}, 80, 25, writer, 80, 25);
  const std::string line =
      "çalış çalış. bigün farkedileceksin ve emeğinin karşılığını alacaksın..."_cp;
  run.console.clearScreen();
  for (auto _ : state) run.persona.typeLine(line);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(line.size()));
}
BENCHMARK(BM_TypeLineStep);

}  // namespace

}  // namespace tilkicano::bench

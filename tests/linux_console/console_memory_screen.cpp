// Test tool: the conversation in memory on keys decoded as the Linux console
// sends them, at a fixed time of day; prints the screen it ends with, so that
// the test on a real kernel's console can hold that console against it.
//
//   tilkicano_console_memory_screen WIDTH HEIGHT HH MM SS CC < bursts
//
// Each line of the input is one burst of key bytes in hexadecimal; after a
// burst the input falls silent for longer than the escape timeout, as after
// a lone Esc typed by hand. Output: the H rows (UTF-8, trailing blanks
// removed), then "cursor ROW COLUMN" (1-based) and "ended KIND" with KIND
// "last-line" or "run-ended".
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "testing/testing.h"

namespace {

using namespace tilkicano;

/// Scripted bursts through the real keyboard layer, decoded as the Linux
/// console's keys.
class ConsoleKeys : public Keyboard {
 public:
  void type(std::string_view bytes) { source_.add(bytes); }
  std::optional<Key> readKey() override { return keyboard_.readKey(); }

 private:
  ScriptedSource source_;
  DecodingKeyboard keyboard_{source_, KeyDecoder::Options{.family = KeyFamily::LinuxConsole}};
};

/// The bytes of a line of hexadecimal digits; nothing for a bad line.
std::optional<std::string> fromHex(const std::string& line) {
  if (line.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = line.substr(i, 2);
    const long value = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fputs("usage: tilkicano_console_memory_screen WIDTH HEIGHT HH MM SS CC < bursts\n",
               stderr);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const TimeOfDay time{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6])};

  BasicScriptRun<MemorySink, ConsoleKeys> run(time, width, height);
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::optional<std::string> burst = fromHex(line);
    if (!burst) {
      std::fputs("tilkicano_console_memory_screen: a burst is not hexadecimal\n", stderr);
      return 2;
    }
    run.type(*burst);
  }
  const bool lastLine = run.program.run();

  const std::string out = screenReport(run.console.screen(), lastLine);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

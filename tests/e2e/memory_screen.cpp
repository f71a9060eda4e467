// Test tool: runs the conversation in memory on the keys read from standard
// input (one burst, as a terminal would send them) at a fixed time of day and
// prints the screen it ends with, so that the end-to-end tests can hold the
// real program's terminal against it.
//
//   tilkicano_memory_screen WIDTH HEIGHT HH MM SS CC < keys
//
// Output: the H rows (UTF-8, trailing blanks removed), then one line
// "cursor ROW COLUMN" (1-based, a pending wrap shown in the last column) and
// one line "ended KIND" with KIND "last-line" or "run-ended".
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "testing/testing.h"

int main(int argc, char** argv) {
  using namespace tilkicano;
  if (argc != 7) {
    std::fputs("usage: tilkicano_memory_screen WIDTH HEIGHT HH MM SS CC < keys\n", stderr);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const TimeOfDay time{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6])};

  std::cin >> std::noskipws;
  const std::string keys{std::istreambuf_iterator<char>(std::cin),
                         std::istreambuf_iterator<char>()};

  BasicScriptRun<MemorySink> run(time, width, height);
  run.type(keys);
  const bool lastLine = run.program.run();

  std::string out;
  const Screen& screen = run.console.screen();
  for (int row = 1; row <= screen.height(); ++row) out += screen.rowText(row) + "\n";
  const int column = screen.column() > screen.width() ? screen.width() : screen.column();
  out += "cursor " + std::to_string(screen.row()) + " " + std::to_string(column) + "\n";
  out += std::string("ended ") + (lastLine ? "last-line" : "run-ended") + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

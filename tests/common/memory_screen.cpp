// Test tool: the conversation in memory at a fixed time of day, in two modes.
//
// Replay: runs the conversation on the keys read from standard input (one
// burst, as a terminal would send them) and prints the screen it ends with,
// so that the end-to-end tests can hold the real program's terminal against
// it.
//
//   tilkicano_memory_screen WIDTH HEIGHT HH MM SS CC < keys
//
// Output: the H rows (UTF-8, trailing blanks removed), then one line
// "cursor ROW COLUMN" (1-based, a pending wrap shown in the last column) and
// one line "ended KIND" with KIND "last-line" or "run-ended".
//
// Transcript: runs the conversation on the keys read from standard input
// and prints the plain transcript that the program writes when its output is
// not a terminal, for the page's log to be held against.
//
//   tilkicano_memory_screen --transcript WIDTH HEIGHT HH MM SS CC < keys
//
// Plan: the scripted user answers every question, and the tool prints its
// answers in order, for a harness to type into the real program at the same
// time of day. With --angry the user says "y" and "d" in turn in the second
// game until the persona ends the run; --name gives the name it answers;
// with --typed the keys read from standard input are typed first, and the
// user answers from the screen they lead to.
//
//   tilkicano_memory_screen --plan WIDTH HEIGHT HH MM SS CC [--angry] [--name NAME] [--typed]
//
// Output: one line per answer, "answer KIND KEYS", where KIND is one of name,
// guess (the first game), turn (the second game), yes-no (an "(e/h)"
// prompt) and other, and KEYS is a JSON string of the keys that type the
// answer, Enter ("\r") included (UTF-8 as it is, control bytes, '"' and
// '\' escaped); then the "ended KIND" line of the replay. A conversation
// that has not ended after 400 answers ends the plan with exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "testing/testing.h"

namespace {

using namespace tilkicano;

constexpr int kMostAnswers = 400;

constexpr const char* kUsage =
    "usage: tilkicano_memory_screen WIDTH HEIGHT HH MM SS CC < keys\n"
    "       tilkicano_memory_screen --transcript WIDTH HEIGHT HH MM SS CC < keys\n"
    "       tilkicano_memory_screen --plan WIDTH HEIGHT HH MM SS CC [--angry] [--name NAME] "
    "[--typed]\n";

std::string readInput() {
  std::cin >> std::noskipws;
  return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

TimeOfDay timeOf(char** argv) {
  return {std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
}

std::string endedLine(bool lastLine) {
  return std::string("ended ") + (lastLine ? "last-line" : "run-ended") + "\n";
}

/// Bytes as a JSON string: UTF-8 passes as it is.
std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int replay(int width, int height, TimeOfDay time) {
  BasicScriptRun<MemorySink> run(time, width, height);
  run.type(readInput());
  const bool lastLine = run.program.run();

  const std::string out = screenReport(run.console.screen(), lastLine);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

struct TextWriter : ByteWriter {
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

int transcript(int width, int height, TimeOfDay time) {
  TextWriter out;
  BasicScriptRun<TranscriptSink> run(time, width, height, out);
  run.type(readInput());
  run.program.run();
  run.sink.finish(run.console.screen());
  std::fwrite(out.text.data(), 1, out.text.size(), stdout);
  return 0;
}

int plan(int width, int height, TimeOfDay time, ScriptedUser::Style style, bool typed) {
  BasicScriptRun<MemorySink, AnsweringKeyboard> run(time, width, height);
  run.keyboard.answerAs(run.console, ScriptedUser(std::move(style)), kMostAnswers);
  if (typed) run.type(readInput());
  bool lastLine = false;
  try {
    lastLine = run.program.run();
  } catch (const std::logic_error& error) {
    std::fprintf(stderr, "tilkicano_memory_screen: %s\n", error.what());
    return 1;
  }
  std::string out;
  for (const Answer& answer : run.keyboard.given) {
    out += "answer " + std::string(kindName(answer.kind)) + " " + jsonString(answer.keys) + "\n";
  }
  out += endedLine(lastLine);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (run.keyboard.given.size() >= static_cast<std::size_t>(kMostAnswers)) {
    std::fprintf(stderr, "tilkicano_memory_screen: no end after %d answers\n", kMostAnswers);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 8 && std::strcmp(argv[1], "--plan") == 0) {
    ScriptedUser::Style style = ScriptedUser::plain();
    bool typed = false;
    for (int i = 8; i < argc; ++i) {
      if (std::strcmp(argv[i], "--angry") == 0) {
        style.turns = ScriptedUser::plain(true).turns;
      } else if (std::strcmp(argv[i], "--typed") == 0) {
        typed = true;
      } else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
        style.name = argv[++i];
      } else {
        std::fputs(kUsage, stderr);
        return 2;
      }
    }
    return plan(std::atoi(argv[2]), std::atoi(argv[3]), timeOf(argv + 4), std::move(style), typed);
  }
  if (argc == 8 && std::strcmp(argv[1], "--transcript") == 0) {
    return transcript(std::atoi(argv[2]), std::atoi(argv[3]), timeOf(argv + 4));
  }
  if (argc != 7) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return replay(std::atoi(argv[1]), std::atoi(argv[2]), timeOf(argv + 3));
}

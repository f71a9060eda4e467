// The usage, the version and the answer to the command line.
#include "platform/posix/command_line.h"

#include <cstdio>
#include <vector>

#ifndef TILKICANO_VERSION
#error "TILKICANO_VERSION (the version of debian/changelog) must be defined"
#endif

namespace tilkicano {

namespace {

constexpr std::string_view kUsage =
    "usage: tilkicano\n"
    "       tilkicano --help | --version\n"
    "\n"
    "A rude, joking Turkish chat persona on an 80x25 text screen: it asks your\n"
    "name and more, answers with jibes and jokes, plays two number-guessing\n"
    "games and says good-bye. A conversation takes no options.\n"
    "\n"
    "Type each answer on its line and press Enter. Backspace, Del, the arrows,\n"
    "Home and End edit the line, Esc clears it, Ins switches insert mode and\n"
    "Ctrl-C ends the conversation. The manual page tilkicano(6) tells the rest.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the name and version and exit\n";

}  // namespace

std::string_view versionLine() { return "tilkicano " TILKICANO_VERSION "\n"; }

CommandLineAnswer answerCommandLine(std::span<const std::string_view> arguments) {
  CommandLineAnswer answer;
  if (arguments.empty()) return answer;
  if (arguments.size() == 1 && arguments[0] == "--help") {
    answer.toOutput = kUsage;
    answer.exitStatus = 0;
  } else if (arguments.size() == 1 && arguments[0] == "--version") {
    answer.toOutput = versionLine();
    answer.exitStatus = 0;
  } else {
    const std::string_view first =
        arguments[0] == "--help" || arguments[0] == "--version" ? arguments[1] : arguments[0];
    answer.toErrors = "tilkicano: unexpected argument '" + std::string(first) + "'\n";
    answer.toErrors += kUsage;
    answer.exitStatus = 2;
  }
  return answer;
}

std::optional<int> answerCommandLine(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLineAnswer answer = answerCommandLine(arguments);
  if (!answer.toOutput.empty()) {
    std::fwrite(answer.toOutput.data(), 1, answer.toOutput.size(), stdout);
    std::fflush(stdout);
  }
  if (!answer.toErrors.empty()) {
    std::fwrite(answer.toErrors.data(), 1, answer.toErrors.size(), stderr);
  }
  return answer.exitStatus;
}

}  // namespace tilkicano

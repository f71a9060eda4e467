// The program's command line: a conversation takes no arguments; --help and
// --version answer and end, and anything else is a mistake of the caller.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tilkicano {

/// What the command line asks for: what to print, where, and the exit
/// status; no status when the conversation is to run.
struct CommandLineAnswer {
  std::string toOutput;
  std::string toErrors;
  std::optional<int> exitStatus;
};

/// The answer to the arguments after the program's name.
CommandLineAnswer answerCommandLine(std::span<const std::string_view> arguments);

/// The program's name and version, as --version prints them.
std::string_view versionLine();

/// Reads main()'s arguments and prints the answer with stdio, before anything
/// touches the terminal; the exit status when the program ends here.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace tilkicano

// The command line: --help and --version answer and end with status 0,
// anything else ends with the usage on the standard error and status 2, and
// no argument at all runs the conversation.
#include "platform/posix/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace tilkicano {
namespace {

TEST(CommandLine, EachArgumentListGetsItsAnswer) {
  enum Where { Nowhere, Usage, Version };
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<int> status;
    Where output, errors;
  };
  const Case cases[] = {
      {{}, std::nullopt, Nowhere, Nowhere},
      {{"--help"}, 0, Usage, Nowhere},
      {{"--version"}, 0, Version, Nowhere},
      {{"--bogus"}, 2, Nowhere, Usage},
      {{"-h"}, 2, Nowhere, Usage},
      {{""}, 2, Nowhere, Usage},
      {{"ali"}, 2, Nowhere, Usage},
      {{"--help", "--version"}, 2, Nowhere, Usage},
      {{"--version", "x"}, 2, Nowhere, Usage},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = answerCommandLine(c.arguments);
    const std::string name = c.arguments.empty() ? "(none)" : std::string(c.arguments.back());
    EXPECT_EQ(answer.exitStatus, c.status) << name;
    for (const auto& [text, where] :
         {std::pair{answer.toOutput, c.output}, std::pair{answer.toErrors, c.errors}}) {
      switch (where) {
        case Nowhere: EXPECT_EQ(text, "") << name; break;
        case Usage: EXPECT_NE(text.find("usage: tilkicano\n"), std::string::npos) << name; break;
        case Version: EXPECT_EQ(text, versionLine()) << name; break;
      }
    }
  }
}

TEST(CommandLine, AMistakeNamesTheArgumentBeforeTheUsage) {
  const std::vector<std::string_view> arguments = {"--help", "--bogus"};
  const CommandLineAnswer answer = answerCommandLine(arguments);
  EXPECT_EQ(answer.toErrors.substr(0, answer.toErrors.find('\n') + 1),
            "tilkicano: unexpected argument '--bogus'\n");
}

TEST(CommandLine, TheUsageSaysWhatItIsThatItTakesNoOptionsAndWhereTheKeysAre) {
  const std::vector<std::string_view> help = {"--help"};
  const std::string usage = answerCommandLine(help).toOutput;
  for (const char* part : {"Turkish chat persona", "takes no options", "Enter", "Ctrl-C",
                           "tilkicano(6)", "--version"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // A usage fits an 80-column terminal.
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace tilkicano

// The command line: --help and --version answer and end with status 0,
// anything else ends with the usage on the standard error and status 2, and
// no argument at all, --plain, --record FILE, or both of these runs the
// conversation. The help's texts go through the translation, and the
// locale's variables choose its language as gettext does.
#include "platform/posix/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tilkicano {
namespace {

// Each row goes through the overload that takes a span, with its default untranslated texts, so
// nothing is printed and no environment variable is read. A row fixes the whole result: status,
// both texts and the conversation's options.
TEST(CommandLine, EachArgumentListGetsItsAnswer) {
  enum Where { Nowhere, Usage, Version };
  // The last three fields default to the values of a fresh ConversationOptions, so a row that sets
  // no option, or is refused, can leave them out.
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<int> status;
    Where output, errors;
    std::string_view recordTo = "";
    bool plain = false;
    int recordFd = -1;
  };
  // --record takes the next argument whatever it looks like, hence the file named --help. The
  // number of --record-fd= is built digit by digit and sticks at 1024 once it is too large or
  // meets another character: 3x gives 3, then 1024, and 99999999999 gives 9, 99, 999, 9999, then
  // 1024 to the end, so no length overflows the int. 03 is in range but falls to the leading zero.
  const Case cases[] = {
      {{}, std::nullopt, Nowhere, Nowhere},
      {{"--record", "a.cast"}, std::nullopt, Nowhere, Nowhere, "a.cast"},
      {{"--record=a b.cast"}, std::nullopt, Nowhere, Nowhere, "a b.cast"},
      {{"--record", "--help"}, std::nullopt, Nowhere, Nowhere, "--help"},
      {{"--record"}, 2, Nowhere, Usage},
      {{"--record", ""}, 2, Nowhere, Usage},
      {{"--record="}, 2, Nowhere, Usage},
      {{"--record", "a.cast", "b"}, 2, Nowhere, Usage},
      {{"--record=a.cast", "b"}, 2, Nowhere, Usage},
      {{"--help", "--record"}, 2, Nowhere, Usage},
      {{"--plain"}, std::nullopt, Nowhere, Nowhere, "", true},
      {{"--plain", "--plain"}, 2, Nowhere, Usage},
      {{"--plain", "--help"}, 2, Nowhere, Usage},
      {{"--help", "--plain"}, 2, Nowhere, Usage},
      {{"--plain", "--record", "a.cast"}, std::nullopt, Nowhere, Nowhere, "a.cast", true},
      {{"--record=a.cast", "--plain"}, std::nullopt, Nowhere, Nowhere, "a.cast", true},
      {{"--record", "a.cast", "--plain", "--plain"}, 2, Nowhere, Usage},
      {{"--record", "a.cast", "--record", "b.cast"}, 2, Nowhere, Usage},
      {{"--plain", "--record"}, 2, Nowhere, Usage},
      // A descriptor the door opened: its number alone, 3 to 1023.
      {{"--record-fd=3"}, std::nullopt, Nowhere, Nowhere, "", false, 3},
      {{"--record-fd=1023", "--plain"}, std::nullopt, Nowhere, Nowhere, "", true, 1023},
      {{"--plain", "--record-fd=17"}, std::nullopt, Nowhere, Nowhere, "", true, 17},
      {{"--record-fd=2"}, 2, Nowhere, Usage},
      {{"--record-fd=0"}, 2, Nowhere, Usage},
      {{"--record-fd=03"}, 2, Nowhere, Usage},
      {{"--record-fd=1024"}, 2, Nowhere, Usage},
      {{"--record-fd=99999999999"}, 2, Nowhere, Usage},
      {{"--record-fd="}, 2, Nowhere, Usage},
      {{"--record-fd=3x"}, 2, Nowhere, Usage},
      {{"--record-fd", "3"}, 2, Nowhere, Usage},
      {{"--record-fd=3", "--record", "a.cast"}, 2, Nowhere, Usage},
      {{"--record", "a.cast", "--record-fd=3"}, 2, Nowhere, Usage},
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
    // Only the last argument labels a failure, so several rows share a label. The empty list needs
    // its own word because back() on an empty vector is undefined.
    const std::string name = c.arguments.empty() ? "(none)" : std::string(c.arguments.back());
    // An empty optional equals only another empty one, so a conversation that should run is never
    // mistaken for an exit with status 0.
    EXPECT_EQ(answer.exitStatus, c.status) << name;
    // A refusal is built as a new answer, so options read before the mistake must be gone:
    // --record a.cast b expects an empty recordTo, not a.cast.
    EXPECT_EQ(answer.conversation.recordTo, c.recordTo) << name;
    EXPECT_EQ(answer.conversation.plain, c.plain) << name;
    EXPECT_EQ(answer.conversation.recordFd, c.recordFd) << name;
    for (const auto& [text, where] :
         {std::pair{answer.toOutput, c.output}, std::pair{answer.toErrors, c.errors}}) {
      switch (where) {
        case Nowhere: EXPECT_EQ(text, "") << name; break;
        case Usage:
          // The usage is searched for, not compared from the start, because on the error stream
          // the mistake's message stands before it.
          EXPECT_NE(text.find("usage: tilkicano [--plain] [--record FILE]\n"), std::string::npos)
              << name;
          break;
        case Version: EXPECT_EQ(text, versionLine()) << name; break;
      }
    }
  }
}

TEST(CommandLine, AMistakeNamesTheArgumentBeforeTheUsage) {
  // The argument is printed as it is, even where it looks like a format.
  for (const std::string_view wrong : {"--bogus", "--%s%n", ""}) {
    // With --help first the loop over the arguments begins at the second one and accepts none of
    // the options, so whatever stands there is the one reported.
    const std::vector<std::string_view> arguments = {"--help", wrong};
    const CommandLineAnswer answer = answerCommandLine(arguments);
    // The cut keeps the first line with its newline. The argument --%s%n survives because only the
    // first %s of the message is replaced, once, and the inserted text is not searched again.
    EXPECT_EQ(answer.toErrors.substr(0, answer.toErrors.find('\n') + 1),
              "tilkicano: unexpected argument '" + std::string(wrong) + "'\n");
  }
  // --record consumes two arguments, so a.cast is taken as the file and b is the first one left
  // over.
  const std::vector<std::string_view> extra = {"--record", "a.cast", "b"};
  const CommandLineAnswer answer = answerCommandLine(extra);
  EXPECT_TRUE(answer.toErrors.starts_with("tilkicano: unexpected argument 'b'\n"));
  const std::vector<std::string_view> bare = {"--record"};
  EXPECT_TRUE(answerCommandLine(bare).toErrors.starts_with(
      "tilkicano: --record needs the name of a new file\n"));
}

TEST(CommandLine, EachRecordingTroubleIsOneLineWithTheFileAndTheReason) {
  // Exists returns before the colon and the reason are added; its text carries its own line end,
  // which the other two get after the reason.
  EXPECT_EQ(recordingMessage(RecordingTrouble::Exists, "a.cast", ""),
            "tilkicano: 'a.cast' exists already; a recording never writes over a file\n");
  EXPECT_EQ(recordingMessage(RecordingTrouble::NotMade, "x/a.cast", "Permission denied"),
            "tilkicano: no recording was made in 'x/a.cast': Permission denied\n");
  EXPECT_EQ(recordingMessage(RecordingTrouble::Stopped, "%s", "No space left on device"),
            "tilkicano: the recording in '%s' stopped early: No space left on device\n");
  // The translation starts with the %s, so the file's name must follow the translated word order,
  // while the program's name in front stays outside the translation. The view stays valid after
  // the call because it points at a string literal.
  const Translation turkish = [](const char*) -> std::string_view { return "'%s' kaydı durdu"; };
  EXPECT_EQ(recordingMessage(RecordingTrouble::Stopped, "a.cast", "ENOSPC", turkish),
            "tilkicano: 'a.cast' kaydı durdu: ENOSPC\n");
}

TEST(CommandLine, EveryTextOfTheHelpAndTheMistakeIsTranslated) {
  // Each English text becomes "T<n>" with its line end, and the mistake's
  // text a translation that keeps its %s.
  std::map<std::string, std::string> translations;
  // The returned views point into the map's values. They outlast later insertions because a
  // std::map never moves its elements.
  const Translation translate = [&](const char* english) -> std::string_view {
    const std::string text = english;
    // A text seen before keeps its first translation, so the second call below gets the same
    // numbers again.
    auto [at, added] = translations.try_emplace(text);
    if (added && text.find("%s") != std::string::npos) {
      at->second = "beklenmeyen: '%s'\n";
    } else if (added) {
      // The new entry is already counted here, so the first text gives 1, then T1 with its line
      // end.
      at->second = std::to_string(translations.size());
      at->second.insert(at->second.begin(), 'T');
      at->second += '\n';
    }
    return at->second;
  };
  const std::vector<std::string_view> help = {"--help"};
  // This call must come before the mistake's: it numbers the six paragraphs first. In the other
  // order the mistake's text would be entry 1 and the usage would begin at T2. No blank line parts
  // T5 and T6, since the recording option continues the list of options.
  EXPECT_EQ(answerCommandLine(help, translate).toOutput, "T1\n\nT2\n\nT3\n\nT4\n\nT5\nT6\n");
  const std::vector<std::string_view> wrong = {"ali"};
  EXPECT_EQ(answerCommandLine(wrong, translate).toErrors,
            "tilkicano: beklenmeyen: 'ali'\nT1\n\nT2\n\nT3\n\nT4\n\nT5\nT6\n");
  const std::vector<std::string_view> version = {"--version"};
  // The version bypasses the translation, so its text is the same in either language.
  EXPECT_EQ(answerCommandLine(version, translate).toOutput, versionLine());
}

// Each case was held against glibc's own gettext with the locales it names
// installed.
TEST(HelpLanguage, TheLocaleVariablesChooseAsGettextDoes) {
  constexpr HelpLanguage en = HelpLanguage::English, tr = HelpLanguage::Turkish;
  struct Case {
    MessageLocale locale;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    HelpLanguage expected;
  };
  // In de:C:tr, de is passed over and C ends the search before tr is reached. C.UTF-8 is no such
  // stop, since only the exact names C and POSIX count. A lone colon is a non-empty list of empty
  // entries, so it gives English without going back to LANG. The alias turkish matches in any
  // case, the code tr only in small letters.
  const Case cases[] = {
      // The locale of messages: the first non-empty of LC_ALL, LC_MESSAGES, LANG.
      {{}, en},
      {{nullptr, nullptr, nullptr, "tr_TR.UTF-8"}, tr},
      {{nullptr, nullptr, nullptr, "tr"}, tr},
      {{nullptr, nullptr, nullptr, "tr_CY.UTF-8@euro"}, tr},
      {{nullptr, nullptr, nullptr, "turkish"}, tr},  // the C library's alias
      {{nullptr, nullptr, nullptr, "trk_TR"}, en},
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, en},
      {{nullptr, nullptr, nullptr, "C.UTF-8"}, en},
      {{nullptr, "tr_TR.UTF-8", nullptr, "C"}, tr},
      {{nullptr, "", nullptr, "tr_TR.UTF-8"}, tr},
      {{nullptr, "de_DE.UTF-8", "tr_TR.UTF-8", "tr_TR.UTF-8"}, en},
      {{nullptr, nullptr, "tr_TR.UTF-8", "de_DE.UTF-8"}, tr},
      {{nullptr, nullptr, "C", "tr_TR.UTF-8"}, en},
      {{nullptr, nullptr, "POSIX", "tr_TR.UTF-8"}, en},
      // LANGUAGE counts only when that locale is not C or POSIX...
      {{"tr", nullptr, nullptr, nullptr}, en},
      {{"tr", "C", nullptr, "tr_TR.UTF-8"}, en},
      {{"tr", nullptr, nullptr, "POSIX"}, en},
      {{"tr", nullptr, nullptr, "C.UTF-8"}, tr},
      {{"tr", nullptr, "C.UTF-8", nullptr}, tr},
      // ...and then takes the locale's place, unless it is empty.
      {{"de", nullptr, nullptr, "tr_TR.UTF-8"}, en},
      {{"", nullptr, nullptr, "tr_TR.UTF-8"}, tr},
      {{":", nullptr, nullptr, "tr_TR.UTF-8"}, en},
      // Its entries in order: languages without a catalogue are passed over,
      // English too; C or POSIX ends the search.
      {{"de:tr_TR", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"en:tr", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"en", nullptr, nullptr, "tr_TR.UTF-8"}, en},
      {{"::tr:", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"de:C:tr", nullptr, nullptr, "tr_TR.UTF-8"}, en},
      {{"POSIX:tr", nullptr, nullptr, "de_DE.UTF-8"}, en},
      {{"C.UTF-8:tr", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"tr@latin", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"tr.UTF-8", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"Turkish", nullptr, nullptr, "de_DE.UTF-8"}, tr},
      {{"TR", nullptr, nullptr, "de_DE.UTF-8"}, en},
      {{"trk", nullptr, nullptr, "de_DE.UTF-8"}, en},
  };
  // A null prints as a dash and an empty value as two quotes; building a std::string from null
  // would be undefined.
  const auto shown = [](const char* value) { return value ? '"' + std::string(value) + '"' : "-"; };
  for (const Case& c : cases) {
    EXPECT_EQ(helpLanguage(c.locale), c.expected)
        << "LANGUAGE=" << shown(c.locale.language) << " LC_ALL=" << shown(c.locale.lcAll)
        << " LC_MESSAGES=" << shown(c.locale.lcMessages) << " LANG=" << shown(c.locale.lang);
  }
}

TEST(CommandLine, TheUsageSaysWhatItIsItsOptionsAndWhereTheKeysAre) {
  const std::vector<std::string_view> help = {"--help"};
  const std::string usage = answerCommandLine(help).toOutput;
  for (const char* part :
       {"Turkish chat persona", "[--plain]", "screen reader", "TERM=dumb", "--record FILE",
        "asciicast v2", "Enter", "Ctrl-C", "tilkicano(6)", "--version"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // A usage fits an 80-column terminal.
  std::size_t start = 0;
  // The loop ends because the usage closes with a newline: the last end + 1 is then the text's
  // size.
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    // The length is in bytes and leaves out the newline; for these ASCII texts bytes and columns
    // are the same.
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace tilkicano

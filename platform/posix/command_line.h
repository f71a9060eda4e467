// The program's command line: a conversation takes no arguments but
// --record FILE; --help and --version answer and end, and anything else is a
// mistake of the caller.
// The help and the mistake's message are in English or in Turkish, as the
// locale's variables ask; the conversation is the same whatever they say.
#pragma once

#include <functional>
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
  /// --record FILE: the file the conversation is recorded in; empty for none.
  std::string recordTo;
};

/// Gives the text to print for one of the help's English texts: its
/// translation, or the text itself.
using Translation = std::function<std::string_view(const char* english)>;

/// The English texts as they are.
std::string_view untranslated(const char* english);

/// The answer to the arguments after the program's name, its texts given by
/// `translate`.
CommandLineAnswer answerCommandLine(std::span<const std::string_view> arguments,
                                    const Translation& translate = untranslated);

/// The program's name and version, as --version prints them.
std::string_view versionLine();

/// The languages the help is written in.
enum class HelpLanguage { English, Turkish };

/// The environment variables that choose the language of messages; null
/// when a variable is not set.
struct MessageLocale {
  const char* language = nullptr;    // LANGUAGE
  const char* lcAll = nullptr;       // LC_ALL
  const char* lcMessages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;        // LANG
};

/// The language gettext would pick for the help from these variables if
/// every locale they name were installed: the locale of messages is the
/// first non-empty one of LC_ALL, LC_MESSAGES and LANG; when it is C or
/// POSIX (or none is set) the texts stay English. Otherwise a non-empty
/// LANGUAGE, a colon list, is tried in order, and takes the place of the
/// locale: the first entry that names Turkish gives Turkish, and C or POSIX
/// stops the search. Other languages have no catalogue and are passed over.
HelpLanguage helpLanguage(const MessageLocale& locale);

/// What goes wrong with a recording: the file exists already (the program
/// ends at once), it could not be created, or a write to it failed.
enum class RecordingTrouble { Exists, NotMade, Stopped };

/// The one line the program prints on its standard error about a recording;
/// `reason` (the system's words) follows the text, except for Exists.
std::string recordingMessage(RecordingTrouble trouble, std::string_view file,
                             std::string_view reason, const Translation& translate = untranslated);

/// What a conversation runs with, from the command line.
struct RunOptions {
  std::string recordTo;  // empty: no recording
  /// The language of the messages about it, that of the help.
  Translation translate = untranslated;
};

/// Reads main()'s arguments and prints the answer with stdio, before anything
/// touches the terminal; the exit status when the program ends here.
/// Otherwise `run`, when given, gets what the conversation runs with.
std::optional<int> answerCommandLine(int argc, char** argv, RunOptions* run = nullptr);

}  // namespace tilkicano

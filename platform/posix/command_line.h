// The program's command line: a conversation takes nothing, --plain, or
// --record FILE (or --record-fd=N, a file opened for it by whoever starts
// it), or both of these in either order; --help and --version
// answer and end, and anything else is a mistake of the caller.
// The help and the mistake's message are in English or in Turkish, as the
// locale's variables ask; the conversation is the same whatever they say.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tilkicano {

/// How the conversation is to run.
struct ConversationOptions {
  /// --plain: as on a terminal that cannot move its cursor, a plain
  /// transcript, each answer a line the terminal edits (for a screen reader
  /// or a braille display).
  bool plain = false;
  /// --record FILE: the file the conversation is recorded in; empty for none.
  std::string recordTo;
  /// --record-fd=N: the descriptor, from 3 to 1023, of a file opened for
  /// writing by whoever started the program (the SSH door, which keeps the
  /// file's name off the command line); -1 for none.
  int recordFd = -1;
  /// Whether the conversation is recorded, in a file named or given.
  bool recorded() const { return !recordTo.empty() || recordFd >= 0; }
  /// How the recording's messages name its file.
  std::string recordName() const {
    return recordFd >= 0 ? "fd " + std::to_string(recordFd) : recordTo;
  }
};

/// What the command line asks for: what to print, where, and the exit
/// status; no status when the conversation is to run, as `conversation` says.
struct CommandLineAnswer {
  std::string toOutput;
  std::string toErrors;
  std::optional<int> exitStatus;
  ConversationOptions conversation;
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
  ConversationOptions conversation;
  /// The language of the messages about the recording, that of the help;
  /// the locale is looked at only when there is a recording.
  Translation translate = untranslated;
};

/// Reads main()'s arguments and prints the answer with stdio, before anything
/// touches the terminal; the exit status when the program ends here.
/// Otherwise `run` gets what the conversation runs with.
std::optional<int> answerCommandLine(int argc, char** argv, RunOptions& run);

}  // namespace tilkicano

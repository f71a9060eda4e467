// The usage, the version and the answer to the command line, and the
// catalogue that gives the usage in Turkish.
#include "platform/posix/command_line.h"

#include <libintl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#ifndef TILKICANO_VERSION
#error "TILKICANO_VERSION (the version of debian/changelog) must be defined"
#endif
#ifndef TILKICANO_LOCALE_DIR
#error "TILKICANO_LOCALE_DIR (the installed catalogues' folder) must be defined"
#endif
#ifndef TILKICANO_LOCALE_FROM_PROGRAM
#error \
    "TILKICANO_LOCALE_FROM_PROGRAM (that folder as seen from the installed program's) must be defined"
#endif

// Marks an English text for the catalogues' template (xgettext --keyword=N_);
// the text is looked up when it is printed.
#define N_(text) text

namespace tilkicano {

namespace {

// The texts of the help, a paragraph each, so that a change to one leaves
// the others' translations standing.

constexpr const char* kSynopsis = N_(
    // TRANSLATORS: keep the second line's program name under the first's.
    "usage: tilkicano [--plain] [--record FILE]\n"
    "       tilkicano --help | --version\n");

constexpr const char* kAbout = N_(
    // TRANSLATORS: every line of the help fits 79 columns.
    "A rude, joking Turkish chat persona on an 80x25 text screen: it asks your\n"
    "name and more, answers with jibes and jokes, plays two number-guessing\n"
    "games and says good-bye.\n");

constexpr const char* kKeys = N_(
    // TRANSLATORS: the names of keys stay as they are printed on them.
    "Type each answer on its line and press Enter. Backspace, Del, the arrows,\n"
    "Home and End edit the line, Esc clears it, Ins switches insert mode and\n"
    "Ctrl-C ends the conversation. The manual page tilkicano(6) tells the rest.\n");

constexpr const char* kPlain = N_(
    // TRANSLATORS: --plain and TERM=dumb stay as they are.
    "For a screen reader or a braille display, --plain writes each line whole\n"
    "once it is finished, without moving the cursor and without colour, and\n"
    "reads each answer as a line that the terminal edits; so does TERM=dumb.\n"
    "The conversation stays the same.\n");

constexpr const char* kOptions = N_(
    // TRANSLATORS: the options' names stay; the descriptions start in one column.
    "  --plain    the conversation in plain lines, for a screen reader\n"
    "  --help     print this text and exit\n"
    "  --version  print the name and version and exit\n");

// The option of a conversation, below the others, in their columns.
constexpr const char* kRecordOption = N_(
    // TRANSLATORS: FILE is the word of the synopsis; asciicast v2 is a name.
    "  --record FILE\n"
    "             record the conversation in FILE, a new file (asciicast v2);\n"
    "             a recording that fails stops, and the conversation goes on\n");

// TRANSLATORS: %s is the argument as it was given.
constexpr const char* kUnexpected = N_("unexpected argument '%s'\n");

// TRANSLATORS: --record stays as it is.
constexpr const char* kNoRecordFile = N_("--record needs the name of a new file\n");

constexpr const char* kRecordExists = N_(
    // TRANSLATORS: %s is the file's name as it was given.
    "'%s' exists already; a recording never writes over a file\n");

// TRANSLATORS: %s is the file's name; the reason follows after a colon.
constexpr const char* kRecordNotMade = N_("no recording was made in '%s'");

// TRANSLATORS: %s is the file's name; the reason follows after a colon.
constexpr const char* kRecordStopped = N_("the recording in '%s' stopped early");

// A translated text with its one %s replaced by `argument`.
std::string withArgument(const char* english, std::string_view argument,
                         const Translation& translate) {
  std::string message(translate(english));
  const std::size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, argument);
  return message;
}

std::string usage(const Translation& translate) {
  std::string text;
  for (const char* paragraph : {kSynopsis, kAbout, kKeys, kPlain, kOptions}) {
    if (!text.empty()) text += '\n';
    text += translate(paragraph);
  }
  text += translate(kRecordOption);  // the options' list goes on
  return text;
}

std::string unexpectedArgument(std::string_view argument, const Translation& translate) {
  return "tilkicano: " + withArgument(kUnexpected, argument, translate);
}

// The language a locale name names: the part before its territory, codeset
// and modifier (tr_TR.UTF-8@x gives tr), or the one of the C library's
// locale aliases that stands for Turkish.
bool namesTurkish(std::string_view name) {
  constexpr std::string_view alias = "turkish";
  if (name.size() == alias.size()) {
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];  // ASCII only: no locale decides the case here
      same = same && (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == alias[i];
    }
    if (same) return true;
  }
  return name.substr(0, name.find_first_of("_.@")) == "tr";
}

bool isC(std::string_view name) { return name == "C" || name == "POSIX"; }

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

// The folder the catalogues are found in: beside the program in the build
// tree, or where installation puts them, seen from the program's own folder
// so that any prefix given at install time holds, or else the configured
// one. Empty when none has the Turkish catalogue.
std::string catalogueFolder() {
  std::vector<std::string> folders;
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length > 0) {
    std::string program(path.data(), static_cast<std::size_t>(length));
    program.resize(program.rfind('/') + 1);
    folders.push_back(program + "locale");
    const std::string_view installed = TILKICANO_LOCALE_FROM_PROGRAM;
    folders.push_back(installed.starts_with('/') ? std::string(installed)
                                                 : program + std::string(installed));
  }
  folders.emplace_back(TILKICANO_LOCALE_DIR);
  for (const std::string& folder : folders) {
    if (access((folder + "/tr/LC_MESSAGES/tilkicano.mo").c_str(), R_OK) == 0) return folder;
  }
  return {};
}

constexpr const char* kDomain = "tilkicano";

// The Turkish catalogue through the C library's gettext, or the English
// texts when it cannot be had. gettext reads LANGUAGE only when the locale of
// messages is not C, and takes nothing from a locale that is not installed,
// which a Turkish one often is not; so helpLanguage() chooses from the
// variables alone, and the lookup runs under C.UTF-8, which Debian's C
// library always carries, with LANGUAGE naming the catalogue. Only LC_MESSAGES changes: the
// classes of characters (LC_CTYPE) stay C, and the texts come out in UTF-8
// whatever they are. The program ends after printing, or (with --record)
// holds a conversation, which reads no catalogue and no locale, and then
// prints the recording's messages through the same lookup; so the changed
// variable is seen by nothing else.
Translation turkishCatalogue() {
  const std::string folder = catalogueFolder();
  if (folder.empty()) return untranslated;
  const char* locale = std::setlocale(LC_MESSAGES, "C.UTF-8");
  if (locale == nullptr) locale = std::setlocale(LC_MESSAGES, "");  // the user's own, if installed
  if (locale == nullptr || isC(locale)) return untranslated;
  if (setenv("LANGUAGE", "tr", 1) != 0) return untranslated;
  if (bindtextdomain(kDomain, folder.c_str()) == nullptr ||
      bind_textdomain_codeset(kDomain, "UTF-8") == nullptr) {
    return untranslated;
  }
  return [](const char* english) -> std::string_view { return dgettext(kDomain, english); };
}

}  // namespace

std::string_view untranslated(const char* english) { return english; }

std::string_view versionLine() { return "tilkicano " TILKICANO_VERSION "\n"; }

CommandLineAnswer answerCommandLine(std::span<const std::string_view> arguments,
                                    const Translation& translate) {
  CommandLineAnswer answer;
  if (arguments.empty()) return answer;
  if (arguments.size() == 1 && arguments[0] == "--help") {
    answer.toOutput = usage(translate);
    answer.exitStatus = 0;
    return answer;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    answer.toOutput = versionLine();
    answer.exitStatus = 0;
    return answer;
  }
  // --help and --version stand alone: what follows one is the mistake.
  const bool answers = arguments[0] == "--help" || arguments[0] == "--version";
  constexpr std::string_view record = "--record", recordIs = "--record=";
  constexpr std::string_view recordFdIs = "--record-fd=";
  bool recording = false;
  // A mistake ends the program: the usage follows its message, and the
  // options read before it are dropped.
  auto refuse = [&](std::string message) {
    CommandLineAnswer refused;
    refused.toErrors = std::move(message) + usage(translate);
    refused.exitStatus = 2;
    return refused;
  };
  for (std::size_t at = answers ? 1 : 0; at < arguments.size();) {
    const std::string_view argument = arguments[at];
    if (!answers && argument == "--plain" && !answer.conversation.plain) {
      answer.conversation.plain = true;
      ++at;
      continue;
    }
    if (!answers && !recording && argument.starts_with(recordFdIs)) {
      const std::string_view digits = argument.substr(recordFdIs.size());
      int fd = 0;
      for (char c : digits) fd = c >= '0' && c <= '9' && fd < 1024 ? fd * 10 + (c - '0') : 1024;
      if (digits.empty() || digits.size() > 4 || digits[0] == '0' || fd < 3 || fd > 1023) {
        return refuse(unexpectedArgument(argument, translate));
      }
      answer.conversation.recordFd = fd;
      recording = true;
      ++at;
      continue;
    }
    if (!answers && !recording && (argument == record || argument.starts_with(recordIs))) {
      const bool apart = argument == record;
      const std::string_view file = !apart                      ? argument.substr(recordIs.size())
                                    : at + 1 < arguments.size() ? arguments[at + 1]
                                                                : "";
      if (file.empty()) return refuse("tilkicano: " + std::string(translate(kNoRecordFile)));
      answer.conversation.recordTo = file;
      recording = true;
      at += apart ? 2 : 1;
      continue;
    }
    return refuse(unexpectedArgument(argument, translate));
  }
  return answer;
}

HelpLanguage helpLanguage(const MessageLocale& locale) {
  const char* messages = nonEmpty(locale.lcAll)        ? locale.lcAll
                         : nonEmpty(locale.lcMessages) ? locale.lcMessages
                         : nonEmpty(locale.lang)       ? locale.lang
                                                       : "C";
  if (isC(messages)) return HelpLanguage::English;
  if (!nonEmpty(locale.language)) {
    return namesTurkish(messages) ? HelpLanguage::Turkish : HelpLanguage::English;
  }
  std::string_view list = locale.language;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    if (isC(entry)) break;
    if (namesTurkish(entry)) return HelpLanguage::Turkish;
  }
  return HelpLanguage::English;
}

std::string recordingMessage(RecordingTrouble trouble, std::string_view file,
                             std::string_view reason, const Translation& translate) {
  std::string message = "tilkicano: ";
  switch (trouble) {
    case RecordingTrouble::Exists: return message + withArgument(kRecordExists, file, translate);
    case RecordingTrouble::NotMade: message += withArgument(kRecordNotMade, file, translate); break;
    case RecordingTrouble::Stopped: message += withArgument(kRecordStopped, file, translate); break;
  }
  return message + ": " + std::string(reason) + "\n";
}

std::optional<int> answerCommandLine(int argc, char** argv, RunOptions& run) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.empty()) return std::nullopt;  // a conversation: no locale is looked at
  // A conversation without a recording prints nothing: no locale is looked at.
  if (const CommandLineAnswer answer = answerCommandLine(arguments);
      !answer.exitStatus && !answer.conversation.recorded()) {
    run.conversation = answer.conversation;
    return std::nullopt;
  }
  const MessageLocale locale{std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                             std::getenv("LC_MESSAGES"), std::getenv("LANG")};
  const Translation translate =
      helpLanguage(locale) == HelpLanguage::Turkish ? turkishCatalogue() : untranslated;
  const CommandLineAnswer answer = answerCommandLine(arguments, translate);
  run.conversation = answer.conversation;
  run.translate = translate;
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

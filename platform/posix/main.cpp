// The program's entry on a POSIX system: one conversation on the standard
// input and output. A terminal that can move its cursor gets the screen
// itself; anything else (a file, a pipe, a dumb terminal, or any terminal
// with --plain) gets a plain transcript without waits. The command line
// takes only --plain, --record FILE (the run recorded in a new file), --help
// and --version; of the environment only TERM and NO_COLOR are looked at for
// the conversation, and the locale's variables for the language of --help,
// of the usage text and of the recording's messages.
#include <cstdio>
#include <cstring>
#include <optional>

#include "conversation/conversation.h"
#include "platform/posix/command_line.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/process_signals.h"
#include "platform/posix/recording_file.h"
#include "platform/posix/system_time.h"

#ifndef TILKICANO_TICK_NS
#error "TILKICANO_TICK_NS (the length of one wait tick in nanoseconds) must be defined"
#endif

int main(int argc, char** argv) {
  using namespace tilkicano;
  RunOptions run;
  if (const auto status = answerCommandLine(argc, argv, run))
    return *status;  // the terminal untouched
  const std::string& recordTo = run.conversation.recordTo;
  const std::string recordName = run.conversation.recordName();

  // The recording's file is made first: one that exists ends the program
  // here, before the terminal is touched.
  std::optional<RecordingFile> recording;
  if (run.conversation.recordFd >= 0) {
    recording.emplace(run.conversation.recordFd);
  } else if (!recordTo.empty()) {
    recording.emplace(recordTo);
    if (recording->exists()) {
      const std::string message =
          recordingMessage(RecordingTrouble::Exists, recordTo, "", run.translate);
      std::fputs(message.c_str(), stderr);
      return 2;
    }
  }

  PosixTerminal::Options options = PosixTerminal::Options::fromEnvironment();
  options.plain = run.conversation.plain;
  PosixTerminal terminal(options);
  ProcessSignals& signals = ProcessSignals::install();  // once for the process
  PosixScreen screen(terminal, TILKICANO_TICK_NS, &signals,
                     recording && recording->created() ? &*recording : nullptr);
  SystemClock clock;
  Program program(screen.sink(), screen.keyboard(), clock, screen.waiter(), screen.width(),
                  screen.height());
  program.run();  // however it ends, the screen stays as it is
  screen.finish(program.console().screen());
  // A recording that could not be made or stopped early changed nothing of
  // the conversation; one line, once the terminal is given back, says so.
  if (recording && recording->error() != 0) {
    const std::string message = recordingMessage(
        recording->created() ? RecordingTrouble::Stopped : RecordingTrouble::NotMade, recordName,
        std::strerror(recording->error()), run.translate);
    std::fputs(message.c_str(), stderr);
  }
  return 0;
}

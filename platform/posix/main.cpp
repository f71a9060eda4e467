// The program's entry on a POSIX system: one conversation on the standard
// input and output. A terminal that can move its cursor gets the screen
// itself; anything else (a file, a pipe, a dumb terminal, or any terminal
// with --plain) gets a plain transcript without waits. The command line takes
// only --plain, --help and --version; of the environment only TERM and NO_COLOR are looked at for
// the conversation, and the locale's variables for the language of --help
// and of the usage text.
#include "conversation/conversation.h"
#include "platform/posix/command_line.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/process_signals.h"
#include "platform/posix/system_time.h"

#ifndef TILKICANO_TICK_NS
#error "TILKICANO_TICK_NS (the length of one wait tick in nanoseconds) must be defined"
#endif

int main(int argc, char** argv) {
  using namespace tilkicano;
  ConversationOptions conversation;
  if (const auto status = answerCommandLine(argc, argv, conversation)) {
    return *status;  // the terminal untouched
  }

  PosixTerminal::Options options = PosixTerminal::Options::fromEnvironment();
  options.plain = conversation.plain;
  PosixTerminal terminal(options);
  ProcessSignals& signals = ProcessSignals::install();  // once for the process
  PosixScreen screen(terminal, TILKICANO_TICK_NS, &signals);
  SystemClock clock;
  Program program(screen.sink(), screen.keyboard(), clock, screen.waiter(), screen.width(),
                  screen.height());
  program.run();  // however it ends, the screen stays as it is
  screen.finish(program.console().screen());
  return 0;
}

// The program's entry on a POSIX system: one conversation on the standard
// input and output. A terminal on the output gets the screen itself;
// anything else (a file, a pipe) gets a plain transcript without waits. The
// program takes no command line; of the environment only TERM is looked at,
// to know the Linux console.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "conversation/conversation.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/system_clock.h"
#include "terminal/terminal.h"

#ifndef TILKICANO_TICK_NS
#error "TILKICANO_TICK_NS (the length of one wait tick in nanoseconds) must be defined"
#endif

int main() {
  using namespace tilkicano;

  PosixTerminal terminal;  // gives the terminal back when main returns
  const int width = terminal.width();
  const int height = terminal.height();

  std::optional<TerminalRenderer> renderer;
  std::optional<TranscriptSink> transcript;
  ScreenSink* sink = nullptr;
  if (terminal.outputIsTerminal()) {
    const char* term = std::getenv("TERM");
    TerminalRenderer::Options options;
    options.linuxConsole = keyFamilyOf(term) == KeyFamily::LinuxConsole;
    renderer.emplace(terminal.writer(), width, height, options);
    terminal.setRestoreBytes(renderer->restoreSequence());
    terminal.onContinue([&renderer] { renderer->repaint(); });
    sink = &*renderer;
  } else {
    transcript.emplace(terminal.writer());
    sink = &*transcript;
  }

  SleepingWaiter sleeping(TILKICANO_TICK_NS, [&terminal] { terminal.actOnSignals(); });
  NoWaiter noWaits;
  Waiter& waiter = renderer ? static_cast<Waiter&>(sleeping) : noWaits;

  SystemClock clock;
  Program program(*sink, terminal.keyboard(), clock, waiter, width, height);
  program.run();  // however it ends, the screen stays as it is

  if (renderer) {
    renderer->finish(program.console().screen());  // ends with the restore bytes
    terminal.screenGivenBack();
  } else {
    transcript->finish(program.console().screen());
  }
  return 0;
}

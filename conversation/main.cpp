// The program's entry: one conversation on the standard input and output.
// A terminal on the output gets the screen itself; anything else (a file, a
// pipe) gets a plain transcript without waits. The program takes no command
// line; of the environment only TERM is looked at, to know the Linux console.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/posix_terminal.h"
#include "console/terminal_renderer.h"
#include "console/transcript_sink.h"
#include "conversation/conversation.h"
#include "conversation/dialog_state.h"
#include "presentation/presentation.h"
#include "presentation/system_clock.h"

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
    options.linuxConsole = term != nullptr && std::string_view(term) == "linux";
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
  Console console(*sink, terminal.keyboard(), width, height);
  RandomSource random(clock);
  Persona persona(console, random, waiter);
  DialogState state;
  Stage stage{console, random, persona, state};

  try {
    runConversation(stage);
  } catch (const RunEnded&) {
    // A break, the end of the input or an angry ending: the run is over.
  }

  if (renderer) {
    renderer->finish(console.screen());  // ends with the restore bytes
    terminal.screenGivenBack();
  } else {
    transcript->finish(console.screen());
  }
  return 0;
}

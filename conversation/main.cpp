// Placeholder entry until the terminal transport lands.
#include "console/memory_terminal.h"
#include "conversation/conversation.h"
#include "presentation/fixed_time.h"

int main() {
  using namespace tilkicano;
  MemorySink sink;
  ScriptedKeyboard keyboard;
  FixedClock clock;
  CountingWaiter waiter;
  Console console(sink, keyboard);
  RandomSource random(clock);
  Persona persona(console, random, waiter);
  DialogState state;
  Stage stage{console, random, persona, state};
  try {
    runConversation(stage);
  } catch (const RunEnded&) {
  }
  return 0;
}

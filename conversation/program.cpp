#include "conversation/conversation.h"
#include "conversation/sections.h"

namespace tilkicano {

Program::Program(ScreenSink& sink, Keyboard& keyboard, TimeOfDaySource& clock, Waiter& waiter,
                 int width, int height)
    : console_(sink, keyboard, width, height),
      random_(clock),
      persona_(console_, random_, waiter),
      stage_{console_, random_, persona_, state_} {}

bool Program::run() {
  try {
    runConversation(stage_);
    return true;
  } catch (const RunEnded&) {
    return false;  // a break, the end of the input or an angry ending
  }
}

}  // namespace tilkicano

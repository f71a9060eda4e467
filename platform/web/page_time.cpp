// The page's clock and waits.
#include "platform/web/page_time.h"

#include <emscripten.h>

namespace tilkicano {
namespace {

// clang-format off
// Hundredths of a second since local midnight.
EM_JS(int, pageHundredthsOfDay, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
         Math.floor(now.getMilliseconds() / 10);
});

// 1 while the page is hidden (another tab in front, the window minimised).
EM_JS(int, pageHidden, (), {
  return Module.tilkicanoHidden() ? 1 : 0;
});

// 1 while a replay holds the conversation (the page shows a recording in its
// place).
EM_JS(int, pageHeld, (), {
  return Module.tilkicanoHeld() ? 1 : 0;
});

// Returns once the replay gives the conversation back.
EM_ASYNC_JS(void, pageWaitWhileHeld, (), {
  await Module.tilkicanoWhileHeld();
});
// clang-format on

}  // namespace

TimeOfDay PageClock::now() {
  const int hundredths = pageHundredthsOfDay();
  TimeOfDay time;
  time.hours = hundredths / 360000;
  time.minutes = hundredths / 6000 % 60;
  time.seconds = hundredths / 100 % 60;
  time.hundredths = hundredths % 100;
  return time;
}

PageWaiter::PageWaiter(long long tickNs)
    : tickNs_(tickNs), schedule_(static_cast<double>(tickNs) / 1e6) {}

void PageWaiter::waitTicks(long ticks) {
  if (tickNs_ <= 0 || ticks <= 0) return;
  ticksAsked_ += ticks;
  // Held, the conversation stands still, then goes on at its own pace as
  // after a wait for a key.
  if (pageHeld() != 0) {
    pageWaitWhileHeld();
    schedule_.restart();
  }
  const int ms = schedule_.sleepMs(emscripten_get_now(), ticks, pageHidden() != 0);
  if (ms > 0) {
    ++sleeps_;
    emscripten_sleep(static_cast<unsigned>(ms));
  }
}

}  // namespace tilkicano

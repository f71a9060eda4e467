// Typed lines, pauses and laughter.
#include <gtest/gtest.h>

#include "presentation/presentation.h"
#include "testing/fixed_time.h"
#include "testing/memory_terminal.h"
#include "testing/persona_lines.h"

namespace tilkicano {
namespace {

// Runs a Persona on an in-memory screen with counted waits and compares rows, cursor, draws and
// ticks with a plainly printed console or a replayed random source. A replay works because a new
// RandomSource starts at the same state and reads the same fixed clock, so equal calls in equal
// order draw equal numbers. The members are built in the order declared, so those passed to a
// constructor must stand before their user.
struct Voice {
  MemorySink sink;
  ScriptedKeyboard keyboard;
  Console console{sink, keyboard, 80, 25};
  FixedClock clock;
  CountingWaiter waiter;
  RandomSource random{clock};
  Persona persona{console, random, waiter};
};

TEST(TypeLine, EndsLikePrintLineWithOneDrawAndOneWaitPerCharacter) {
  struct Case {
    int startRow;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      {1, "merhaba"},
      {1, "ben tilkicano...  "},  // trailing blanks take their steps too
      {24, "Oha! fasülye sırığı!"},  // the window's last row: one scroll only
      {1, std::string(80, 'w')},  // a whole row
      {5, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    Voice typed, printed;
    for (Voice* v : {&typed, &printed}) {
      v->console.moveCursor(1, 1);
      v->console.print("top");
      v->console.moveCursor(c.startRow, 1);
    }
    // typeLine steps by byte, so the text is converted first: a letter such as ş takes two bytes
    // in UTF-8 but one in code page 857, which makes size() the number of characters.
    const std::string text = toCp857(c.text);
    typed.persona.typeLine(text);
    printed.console.printLine(text);
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(typed.console.screen().rowText(r), printed.console.screen().rowText(r))
          << c.text << " row " << r;
    }
    EXPECT_EQ(typed.console.cursorRow(), printed.console.cursorRow()) << c.text;
    EXPECT_EQ(typed.console.cursorColumn(), 1);
    EXPECT_EQ(typed.random.draws(), static_cast<long>(text.size())) << c.text;
    EXPECT_EQ(typed.sink.scrolls, printed.sink.scrolls) << c.text;
  }
}

TEST(TypeLine, WaitsAreTheDrawnTicks) {
  Voice v;
  v.persona.typeLine("ab");
  RandomSource replay(v.clock);
  // A draw of 0 never reaches the waiter, but it adds nothing here either, so the totals still
  // agree.
  const long expected = replay.below(1000) + replay.below(1000);
  EXPECT_EQ(v.waiter.total, expected);
}

TEST(TypeLine, FromAMiddleColumnTheFirstCharacterStaysWhereItWasWritten) {
  Voice v;
  v.console.moveCursor(3, 10);
  v.persona.typeLine("abc");
  // The first "a" lands in column 10, then the cursor returns to column 1, where "ab" and "abc"
  // are written; columns 4 to 9 stay blank.
  EXPECT_EQ(v.console.screen().rowText(3), "abc      a");
  EXPECT_EQ(v.console.cursorRow(), 4);
}

TEST(Pause, OneDrawAWaitOf1000To8999TicksAndNothingShown) {
  Voice v;
  v.console.moveCursor(7, 3);
  v.persona.pause();
  RandomSource replay(v.clock);
  EXPECT_EQ(v.waiter.total, replay.below(8000) + 1000);
  EXPECT_EQ(v.random.draws(), 1);
  EXPECT_EQ(v.console.cursorRow(), 7);
  EXPECT_EQ(v.console.cursorColumn(), 3);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(v.console.screen().rowText(r), "");
}

TEST(Laugh, EveryDrawHasItsLineAfterAReseed) {
  int seen = 0;
  // Walk the times of an hour until each of the five lines has come.
  for (int t = 0; t < 3600 && seen != 0x1F; t += 7) {
    const int second = t % 60;
    Voice v;
    v.clock.set({9, t / 60, second, 0});
    RandomSource replay(v.clock);
    // The replay must reseed before it draws, as laugh() does, or it would pick its line from a
    // different state.
    replay.reseed();
    const int r = replay.below(5) + 1;
    v.persona.laugh();
    EXPECT_EQ(v.console.screen().rowText(1), kLaughs[r]) << "second " << second;
    // One draw picks the line and each character takes one more: "he he he he..." has 14
    // characters, so 15 draws.
    EXPECT_EQ(v.random.draws(), 1 + static_cast<long>(toCp857(kLaughs[r]).size()));
    seen |= 1 << (r - 1);
  }
  EXPECT_EQ(seen, 0x1F);
}

}  // namespace
}  // namespace tilkicano

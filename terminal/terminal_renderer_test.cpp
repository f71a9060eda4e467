// The renderer against a small terminal emulator that follows exactly the
// sequences a VT-style terminal honours: whatever the console does, the
// emulated screen must equal the console's own model, in at most one write
// per operation, with no stray control bytes.
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "testing/mini_terminal.h"
#include "testing/testing.h"

namespace tilkicano {
namespace {

/// The program in memory, drawn by the renderer on the emulator.
struct Rig {
  explicit Rig(int width = 80, int height = 25)
      : terminal(width, height),
        run({12, 0, 0, 0}, width, height, terminal, width, height),
        renderer(run.sink),
        console(run.console),
        persona(run.persona) {}

  // The emulated screen equals the model, cell by cell.
  void expectSameScreen(const std::string& context) {
    ASSERT_TRUE(terminal.faults.empty()) << context << ": " << terminal.faults.front();
    const Screen& s = console.screen();
    for (int r = 1; r <= s.height(); ++r)
      for (int c = 1; c <= s.width(); ++c)
        ASSERT_EQ(terminal.at(r, c), glyphOf(s.cell(r, c))) << context << " at " << r << "," << c;
    if (s.cursorVisible() && !s.wrapPending()) {
      ASSERT_TRUE(terminal.visible) << context;
      ASSERT_EQ(terminal.row, s.row()) << context;
      ASSERT_EQ(terminal.column, s.column()) << context;
    } else if (!s.cursorVisible()) {
      ASSERT_FALSE(terminal.visible) << context;
    }
  }

  MiniTerminal terminal;
  BasicScriptRun<TerminalRenderer> run;
  TerminalRenderer& renderer;
  Console& console;
  Persona& persona;
};

TEST(TerminalRenderer, RandomOperationsLeaveTheEmulatedScreenEqualToTheModel) {
  for (auto [width, height] : {std::pair{80, 25}, std::pair{40, 10}, std::pair{100, 30}}) {
    Rig rig(width, height);
    rig.console.clearScreen();
    std::mt19937 gen(static_cast<unsigned>(width * 7 + height));
    const std::string alphabet = "ab "_cp + "çğıİöşü"_cp + std::string("\x01\x7f\xfd\xff");
    for (int step = 0; step < 3000; ++step) {
      std::string text(gen() % 12 == 0 ? gen() % 200 : gen() % 15, 'x');
      for (char& ch : text) ch = alphabet[gen() % alphabet.size()];
      const int writesBefore = rig.terminal.writes;
      const int op = static_cast<int>(gen() % 9);
      switch (op) {
        case 0: rig.console.print(text); break;
        case 1: rig.console.printLine(text); break;
        case 2: rig.console.newLine(); break;
        case 3:
          rig.console.moveCursor(1 + static_cast<int>(gen() % height),
                                 1 + static_cast<int>(gen() % width));
          break;
        case 4:
          rig.console.printNumber(static_cast<float>(static_cast<int>(gen() % 2000) - 1000) / 8.0f);
          break;
        case 5:
          rig.console.screen().setCursor(gen() % 2 == 0,
                                         gen() % 2 ? CursorShape::Block : CursorShape::Underline);
          if (rig.console.screen().wrapPending()) rig.console.screen().setCursor(false);
          rig.console.present();
          break;
        case 6: rig.persona.typeLine(text.substr(0, static_cast<std::size_t>(width - 1))); break;
        case 7:
          if (gen() % 40 == 0) {
            rig.console.clearScreen();
          }
          break;
        case 8:
          rig.console.beep();
          rig.console.present();
          break;
      }
      if (op != 6) {
        ASSERT_LE(rig.terminal.writes - writesBefore, 1) << "op " << op;
      }
      rig.expectSameScreen("step " + std::to_string(step) + " op " + std::to_string(op));
    }
  }
}

TEST(TerminalRenderer, FirstFrameTakesTheTerminalOver) {
  Rig rig;
  rig.console.clearScreen();
  EXPECT_EQ(rig.terminal.writes, 1);
  EXPECT_EQ(rig.terminal.bottom, 24);  // rows 1..24 scroll
  EXPECT_FALSE(rig.terminal.visible);
}

TEST(TerminalRenderer, EachTypewriterStepSendsOnlyItsNewGlyph) {
  std::string bytes;
  struct Capture : ByteWriter {
    std::vector<std::string>* log;
    void write(std::string_view b) override { log->emplace_back(b); }
  };
  std::vector<std::string> log;
  Capture capture;
  capture.log = &log;
  TerminalRenderer renderer(capture, 80, 25);
  ScriptedKeyboard keyboard;
  Console console(renderer, keyboard);
  FixedClock clock;
  CountingWaiter waiter;
  RandomSource random(clock);
  Persona persona(console, random, waiter);
  console.clearScreen();
  log.clear();
  persona.typeLine("aş b"_cp);
  // Step 1 at the home position needs no move; a blank over a blank needs no
  // write at all (the next step steps over it by rewriting it, one byte); the
  // moves of the hidden cursor cost nothing.
  const std::vector<std::string> expected = {"a", "\xc5\x9f", " b"};
  EXPECT_EQ(log, expected);
}

TEST(TerminalRenderer, TypingOnTheBottomRowCostsAFewBytesPerLine) {
  Rig rig;
  rig.console.clearScreen();
  for (int i = 0; i < 30; ++i) rig.console.newLine();  // the cursor now stays on row 24
  const std::string line =
      "Ulan bunak! Klavyeyi nası görüyon? Geber de helvanı yiyelim. hehehe!"_cp;
  std::size_t glyphBytes = 0;
  for (char c : line) glyphBytes += fromCp857(std::string(1, c)).size();
  const long before = rig.renderer.bytesWritten();
  for (int i = 0; i < 10; ++i) rig.persona.typeLine(line);
  const long sent = rig.renderer.bytesWritten() - before;
  EXPECT_LE(static_cast<double>(sent), 1.10 * 10 * static_cast<double>(glyphBytes));
  rig.expectSameScreen("after typing");
}

TEST(TerminalRenderer, FinishRestoresModesWithTheCursorWhereTheOutputLeftIt) {
  Rig rig;
  rig.console.clearScreen();
  rig.console.print("abc");
  rig.renderer.finish(rig.console.screen());
  EXPECT_EQ(rig.terminal.row, 1);
  EXPECT_EQ(rig.terminal.column, 4);
  EXPECT_TRUE(rig.terminal.visible);
  EXPECT_EQ(rig.terminal.bottom, 0);  // scroll region back to the whole screen
  EXPECT_EQ(rig.terminal.shape, "q0");
  EXPECT_EQ(rig.terminal.at(1, 3), U'c');
}

TEST(TerminalRenderer, RepaintDrawsTheShadowAgain) {
  Rig rig;
  rig.console.clearScreen();
  rig.console.printLine("merhaba");
  rig.console.screen().setCursor(true, CursorShape::Block);
  rig.console.present();
  rig.terminal.write("\x1b[2J\x1b[?25l");  // the terminal was used by others meanwhile
  rig.renderer.repaint();
  rig.expectSameScreen("after repaint");
  EXPECT_EQ(rig.terminal.shape, "q2");
}

TEST(TerminalRenderer, ABurstOfTypeAheadIsShownOnceWithOneBeep) {
  // Keys that are already read and decoded (a paste) are handled before the
  // screen is shown again: the whole line, its refused characters and its
  // wrap reach the terminal in a couple of writes, with one BEL.
  struct Burst : Keyboard {
    std::deque<Key> keys;
    std::optional<Key> readKey() override {
      if (keys.empty()) return std::nullopt;
      Key k = keys.front();
      keys.pop_front();
      return k;
    }
    bool keyReady() const override { return !keys.empty(); }
  } burst;
  for (int i = 0; i < 300; ++i)
    burst.keys.push_back({KeyKind::Character, static_cast<std::uint8_t>('a' + i % 26)});
  burst.keys.push_back({KeyKind::Enter, 0});
  MiniTerminal terminal(80, 25);
  TerminalRenderer renderer(terminal, 80, 25);
  Console console(renderer, burst);
  console.clearScreen();
  const int writesBefore = terminal.writes;
  const std::string line = console.editLine();
  EXPECT_EQ(line.size(), 255u);
  EXPECT_LE(terminal.writes - writesBefore, 2);
  EXPECT_EQ(terminal.bells, 1);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(terminal.at(r, c), glyphOf(console.screen().cell(r, c)));
}

TEST(TerminalRenderer, SetupAndRestoreBytesOnEachKindOfTerminal) {
  struct Capture : ByteWriter {
    std::vector<std::string> log;
    void write(std::string_view b) override { log.emplace_back(b); }
  };
  struct Case {
    bool linuxConsole;
    bool colour;
    std::string firstFrame;
    std::string restore;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {false, true,
       "\x1b[0;37;40m"              // SGR: light grey on black
       "\x1b]12;rgb:aa/aa/aa\x1b\\" // OSC 12 ... ST: the cursor in that grey
       "\x1b[?25l"                  // DECTCEM: cursor hidden
       "\x1b[1;24r"                 // DECSTBM: rows 1..24 scroll
       "\x1b[H"                     // CUP home
       "\x1b[2J",                   // ED: the whole screen blank
       "\x1b]112\x07"               // OSC 112 BEL: the terminal's own cursor colour
       "\x1b" "7"                   // DECSC
       "\x1b[r"                     // DECSTBM reset: the whole screen scrolls
       "\x1b" "8"                   // DECRC
       "\x1b[0m"                    // SGR reset
       "\x1b[?25h"                  // DECTCEM: cursor shown
       "\x1b[0 q"},                 // DECSCUSR: the terminal's default shape
      // The Linux console: no OSC, its own cursor shape.
      {true, true,
       "\x1b[0;37;40m\x1b[?25l\x1b[1;24r\x1b[H\x1b[2J",
       "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h\x1b[?0c"},
      // Without colour: the terminal's own colours, its own cursor colour
      // neither changed nor given back; the rest the same.
      {false, false,
       "\x1b[?25l\x1b[1;24r\x1b[H\x1b[2J",
       "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h\x1b[0 q"},
      {true, false,
       "\x1b[?25l\x1b[1;24r\x1b[H\x1b[2J",
       "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h\x1b[?0c"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Capture capture;
    TerminalRenderer renderer(capture, 80, 25, TerminalRenderer::Options{c.linuxConsole, c.colour});
    ScriptedKeyboard keyboard;
    Console console(renderer, keyboard);
    console.clearScreen();
    renderer.repaint();  // after a stop or a resize: the same set-up again
    renderer.finish(console.screen());
    const std::vector<std::string> expected = {c.firstFrame, c.firstFrame, c.restore};
    EXPECT_EQ(capture.log, expected) << "linuxConsole " << c.linuxConsole << " colour " << c.colour;
    EXPECT_EQ(renderer.restoreSequence(), c.restore);
  }
}

TEST(TerminalRenderer, TheCursorColourIsTheProgramsWhileItRunsAndAfterAStop) {
  Rig rig;
  rig.console.clearScreen();
  EXPECT_EQ(rig.terminal.cursorColour, "rgb:aa/aa/aa");
  rig.terminal.write(rig.renderer.restoreSequence());  // stopped: the terminal given back
  EXPECT_EQ(rig.terminal.cursorColour, "");
  rig.renderer.repaint();  // continued
  EXPECT_EQ(rig.terminal.cursorColour, "rgb:aa/aa/aa");
  rig.renderer.finish(rig.console.screen());
  EXPECT_EQ(rig.terminal.cursorColour, "");
  EXPECT_TRUE(rig.terminal.faults.empty());
}

TEST(TerminalRenderer, LinuxConsoleGetsItsOwnCursorShapes) {
  MiniTerminal terminal(80, 25);
  TerminalRenderer renderer(terminal, 80, 25, TerminalRenderer::Options{true});
  ScriptedKeyboard keyboard;
  Console console(renderer, keyboard);
  console.clearScreen();
  console.screen().setCursor(true, CursorShape::Block);
  console.present();
  EXPECT_EQ(terminal.shape, "c4");
  renderer.finish(console.screen());
  EXPECT_EQ(terminal.shape, "c0");
}

}  // namespace
}  // namespace tilkicano

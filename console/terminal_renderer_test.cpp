// The renderer against a small terminal emulator that follows exactly the
// sequences a VT-style terminal honours: whatever the console does, the
// emulated screen must equal the console's own model, in at most one write
// per operation, with no stray control bytes.
#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "console/memory_terminal.h"
#include "presentation/fixed_time.h"
#include "presentation/presentation.h"

namespace tilkicano {
namespace {

/// A minimal VT emulator: UTF-8 glyphs with pending wrap, CR, LF and RI with
/// a scroll region, CUP, CUU/CUD/CUF/CUB, DECSTBM, ED 2, DECSC/DECRC,
/// DECTCEM, cursor shapes and SGR (ignored). Any other control byte fails.
class MiniTerminal : public ByteWriter {
 public:
  MiniTerminal(int width, int height)
      : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height), U' ') {}

  // Counts calls, not bytes: a frame sent as one string adds 1 however long it is. The parser
  // state lives in members, so a sequence or a UTF-8 character split between two calls is still
  // decoded.
  void write(std::string_view bytes) override {
    ++writes;
    for (char ch : bytes) feed(static_cast<unsigned char>(ch));
  }

  char32_t at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
  }
  // Counted from 1. Unlike the model, whose column becomes W + 1, the column here stays at W while
  // pending is set.
  int row = 1, column = 1;
  bool pending = false, visible = true;
  // A bottom of 0 stands for the last row of the screen; bottomMargin() turns it into a row
  // number.
  int top = 1, bottom = 0;
  int bells = 0, writes = 0;
  std::string shape;
  // Collected rather than failing at once; expectSameScreen() reports the first one.
  std::vector<std::string> faults;

 private:
  // Copies from the top downwards, so that each row is read before it is overwritten. Needs bottom
  // to be a real row number, which lineFeed() sees to.
  void scrollUp() {
    for (int r = top; r < bottom; ++r)
      for (int c = 1; c <= width_; ++c) cell(r, c) = at(r + 1, c);
    for (int c = 1; c <= width_; ++c) cell(bottom, c) = U' ';
  }
  void scrollDown() {
    for (int r = bottom; r > top; --r)
      for (int c = 1; c <= width_; ++c) cell(r, c) = at(r - 1, c);
    for (int c = 1; c <= width_; ++c) cell(top, c) = U' ';
  }
  char32_t& cell(int r, int c) { return cells_[static_cast<std::size_t>((r - 1) * width_ + c - 1)]; }
  int bottomMargin() const { return bottom == 0 ? height_ : bottom; }
  void lineFeed() {
    pending = false;
    if (row == bottomMargin()) {
      // scrollUp() reads bottom directly, so a 0 is swapped for the real last row during the
      // scroll and then put back.
      const int b = bottom;
      bottom = bottomMargin();
      scrollUp();
      bottom = b;
    } else if (row < height_) {
      // Also taken below the region. On the last screen row nothing moves or scrolls: with a
      // region of rows 1..24 of 25, a line feed on row 25 stays there.
      ++row;
    }
  }
  void glyph(char32_t g) {
    // The wrap is taken only when another glyph comes. With 80 columns, glyph 80 stays in column
    // 80 and sets pending; glyph 81 goes to column 1 after a line feed, which may scroll.
    if (pending) {
      column = 1;
      lineFeed();
    }
    cell(row, column) = g;
    if (column == width_) pending = true; else ++column;
  }
  void csi(const std::string& params, char intermediate, char final) {
    const bool privateMode = !params.empty() && params[0] == '?';
    std::vector<int> p;
    std::string body = privateMode ? params.substr(1) : params;
    std::size_t pos = 0;
    // An empty part counts as 0 and an empty list stays empty: "2;5" gives {2, 5}, ";5" gives {0,
    // 5} and "5;" gives {5, 0}. The <= lets the loop reach the empty part after a last semicolon.
    while (pos <= body.size() && !body.empty()) {
      std::size_t semi = body.find(';', pos);
      std::string part = body.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
      p.push_back(part.empty() ? 0 : std::stoi(part));
      if (semi == std::string::npos) break;
      pos = semi + 1;
    }
    // A parameter that is absent or 0 takes the default, so CSI H and CSI 0;0H both go home.
    auto arg = [&](std::size_t i, int def) { return i < p.size() && p[i] != 0 ? p[i] : def; };
    // Tested before the switch, which looks at the final byte alone: a q without the space is a
    // fault.
    if (intermediate == ' ' && final == 'q') { shape = "q" + std::to_string(arg(0, 0)); return; }
    switch (final) {
      case 'H': row = std::clamp(arg(0, 1), 1, height_); column = std::clamp(arg(1, 1), 1, width_); pending = false; break;
      case 'A': row = std::max(row - arg(0, 1), 1); pending = false; break;
      case 'B': row = std::min(row + arg(0, 1), height_); pending = false; break;
      case 'C': column = std::min(column + arg(0, 1), width_); pending = false; break;
      case 'D': column = std::max(column - arg(0, 1), 1); pending = false; break;
      case 'r':
        // Without parameters the region is the whole screen again. Either form homes the cursor,
        // so a sender has to place the cursor after setting the region, not before.
        if (p.empty()) { top = 1; bottom = 0; } else { top = arg(0, 1); bottom = arg(1, height_); }
        row = 1; column = 1; pending = false;
        break;
      case 'J':
        // Clears the cells but leaves the cursor and a pending wrap as they are.
        if (arg(0, 0) == 2) std::fill(cells_.begin(), cells_.end(), U' ');
        else faults.push_back("ED " + params);
        break;
      case 'm': break;
      case 'h': case 'l':
        if (privateMode && arg(0, 0) == 25) visible = final == 'h'; else faults.push_back("mode " + params);
        break;
      case 'c': if (privateMode) shape = "c" + std::to_string(arg(0, 0)); break;
      default: faults.push_back(std::string("CSI ") + params + final);
    }
  }
  void feed(unsigned char b) {
    // state_ is 0 for plain bytes, 1 after ESC and 2 inside a CSI sequence. It drops to 0 before
    // the byte is examined, so an unknown escape ends after one byte and plain text goes on.
    if (state_ == 1) {  // after ESC
      state_ = 0;
      if (b == '[') { state_ = 2; params_.clear(); intermediate_ = 0; return; }
      if (b == '7') { saved_ = {row, column}; return; }
      if (b == '8') { row = saved_.first; column = saved_.second; pending = false; return; }
      if (b == 'M') {
        pending = false;
        if (row == top) scrollDown(); else if (row > 1) --row;
        return;
      }
      faults.push_back(std::string("ESC ") + static_cast<char>(b));
      return;
    }
    if (state_ == 2) {
      if (b >= 0x30 && b <= 0x3F) { params_.push_back(static_cast<char>(b)); return; }
      if (b >= 0x20 && b <= 0x2F) { intermediate_ = static_cast<char>(b); return; }
      state_ = 0;
      csi(params_, intermediate_, static_cast<char>(b));
      return;
    }
    if (utf8Left_ > 0) {
      // Each continuation byte adds six bits, and the glyph is drawn after the last one: C5 9F
      // starts as 5, then 5 * 64 + 31 gives U+015F, the letter ş.
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) glyph(cp_);
      return;
    }
    if (b == 0x1B) { state_ = 1; return; }
    if (b == '\r') { column = 1; pending = false; return; }
    if (b == '\n') { lineFeed(); return; }
    if (b == 0x07) { ++bells; return; }
    // A cell that holds code 0x01 or 0x7F must therefore arrive as a printable glyph, not as the
    // raw byte.
    if (b < 0x20 || b == 0x7F) { faults.push_back("control " + std::to_string(b)); return; }
    if (b < 0x80) { glyph(b); return; }
    if ((b & 0xE0) == 0xC0) { cp_ = b & 0x1F; utf8Left_ = 1; return; }
    if ((b & 0xF0) == 0xE0) { cp_ = b & 0x0F; utf8Left_ = 2; return; }
    // Four-byte leads and stray continuation bytes end here.
    faults.push_back("utf8 " + std::to_string(b));
  }

  int width_, height_;
  std::vector<char32_t> cells_;
  int state_ = 0;
  std::string params_;
  char intermediate_ = 0;
  char32_t cp_ = 0;
  int utf8Left_ = 0;
  std::pair<int, int> saved_{1, 1};
};

// A console wired to the emulator through the renderer. Members are built in declaration order, so
// each one stands after those its constructor is given: terminal before renderer, both renderer
// and keyboard before console, console, waiter and random before persona.
struct Rig {
  explicit Rig(int width = 80, int height = 25)
      : terminal(width, height), renderer(terminal, width, height),
        console(renderer, keyboard, width, height), random(clock), persona(console, random, waiter) {}

  // The emulated screen equals the model, cell by cell.
  void expectSameScreen(const std::string& context) {
    // front() is evaluated only when the assertion fails, so an empty list is never read. A failed
    // ASSERT leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(terminal.faults.empty()) << context << ": " << terminal.faults.front();
    const Screen& s = console.screen();
    for (int r = 1; r <= s.height(); ++r)
      for (int c = 1; c <= s.width(); ++c)
        ASSERT_EQ(terminal.at(r, c), glyphOf(s.cell(r, c))) << context << " at " << r << "," << c;
    // While a wrap is pending the two sides write the column differently, W + 1 against W with a
    // flag, so the position is not compared. For a hidden cursor only its being hidden matters.
    if (s.cursorVisible() && !s.wrapPending()) {
      ASSERT_TRUE(terminal.visible) << context;
      ASSERT_EQ(terminal.row, s.row()) << context;
      ASSERT_EQ(terminal.column, s.column()) << context;
    } else if (!s.cursorVisible()) {
      ASSERT_FALSE(terminal.visible) << context;
    }
  }

  MiniTerminal terminal;
  TerminalRenderer renderer;
  ScriptedKeyboard keyboard;
  Console console;
  FixedClock clock;
  CountingWaiter waiter;
  RandomSource random;
  Persona persona;
};

TEST(TerminalRenderer, RandomOperationsLeaveTheEmulatedScreenEqualToTheModel) {
  for (auto [width, height] : {std::pair{80, 25}, std::pair{40, 10}, std::pair{100, 30}}) {
    Rig rig(width, height);
    rig.console.clearScreen();
    // The seed depends on the size alone (585 for 80 x 25), so the generator yields the same
    // numbers in every run.
    std::mt19937 gen(static_cast<unsigned>(width * 7 + height));
    const std::string alphabet = "ab "_cp + "çğıİöşü"_cp + std::string("\x01\x7f\xfd\xff");
    for (int step = 0; step < 3000; ++step) {
      // About one text in twelve may have up to 199 characters, enough to wrap more than once; the
      // others stay below 15.
      std::string text(gen() % 12 == 0 ? gen() % 200 : gen() % 15, 'x');
      for (char& ch : text) ch = alphabet[gen() % alphabet.size()];
      const int writesBefore = rig.terminal.writes;
      const int op = static_cast<int>(gen() % 9);
      switch (op) {
        case 0: rig.console.print(text); break;
        case 1: rig.console.printLine(text); break;
        case 2: rig.console.newLine(); break;
        case 3: rig.console.moveCursor(1 + static_cast<int>(gen() % height), 1 + static_cast<int>(gen() % width)); break;
        // Eighths from -125 to 124.875, which a float holds exactly.
        case 4: rig.console.printNumber(static_cast<float>(static_cast<int>(gen() % 2000) - 1000) / 8.0f); break;
        case 5:
          rig.console.setCursorVisible(gen() % 2 == 0, gen() % 2 ? CursorShape::Block : CursorShape::Underline);
          // With a visible cursor and a wrap pending, expectSameScreen() would check neither
          // position nor visibility; hiding the cursor gives it something to compare.
          if (rig.console.screen().wrapPending()) rig.console.setCursorVisible(false);
          rig.console.flush();
          break;
        case 6: rig.persona.typeLine(text.substr(0, static_cast<std::size_t>(width - 1))); break;
        // Taken in roughly one step of 360, so that text piles up and scrolls between clears.
        case 7: if (gen() % 40 == 0) { rig.console.clearScreen(); } break;
        case 8: rig.console.beep(); rig.console.flush(); break;
      }
      // typeLine() is exempt because its typewriter steps are sent as separate writes.
      if (op != 6) { ASSERT_LE(rig.terminal.writes - writesBefore, 1) << "op " << op; }
      rig.expectSameScreen("step " + std::to_string(step) + " op " + std::to_string(op));
    }
  }
}

TEST(TerminalRenderer, FirstFrameTakesTheTerminalOver) {
  Rig rig;
  rig.console.clearScreen();
  // The total since construction: setting up the rig must write nothing, and the whole first frame
  // must go out in one piece.
  EXPECT_EQ(rig.terminal.writes, 1);
  EXPECT_EQ(rig.terminal.bottom, 24);  // rows 1..24 scroll
  EXPECT_FALSE(rig.terminal.visible);
}

TEST(TerminalRenderer, EachTypewriterStepSendsOnlyItsNewGlyph) {
  std::string bytes;
  // Keeps each write as its own entry, so the test sees where one write ends and the next begins.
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
  // Drops the first frame; only the typing is compared.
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
  // From row 1, 23 line ends reach row 24 and the other 7 scroll.
  for (int i = 0; i < 30; ++i) rig.console.newLine();  // the cursor now stays on row 24
  const std::string line = "Ulan bunak! Klavyeyi nası görüyon? Geber de helvanı yiyelim. hehehe!"_cp;
  std::size_t glyphBytes = 0;
  // Counted in UTF-8: the 68 characters of the line make 72 bytes, as four of them take two bytes
  // each.
  for (char c : line) glyphBytes += fromCp857(std::string(1, c)).size();
  const long before = rig.renderer.bytesWritten();
  for (int i = 0; i < 10; ++i) rig.persona.typeLine(line);
  const long sent = rig.renderer.bytesWritten() - before;
  // Ten lines are 720 glyph bytes, so the limit is 792: about 7 bytes a line for everything that
  // is not a glyph, line end and scroll included.
  EXPECT_LE(static_cast<double>(sent), 1.10 * 10 * static_cast<double>(glyphBytes));
  rig.expectSameScreen("after typing");
}

TEST(TerminalRenderer, FinishRestoresModesWithTheCursorWhereTheOutputLeftIt) {
  Rig rig;
  rig.console.clearScreen();
  rig.console.print("abc");
  rig.renderer.finish(rig.console.screen());
  EXPECT_EQ(rig.terminal.row, 1);
  // Resetting the region homes the emulated cursor, so this holds only if the cursor is put back
  // afterwards.
  EXPECT_EQ(rig.terminal.column, 4);
  EXPECT_TRUE(rig.terminal.visible);
  EXPECT_EQ(rig.terminal.bottom, 0);  // scroll region back to the whole screen
  EXPECT_EQ(rig.terminal.shape, "q0");
  // The text must survive: finishing may not clear the screen.
  EXPECT_EQ(rig.terminal.at(1, 3), U'c');
}

TEST(TerminalRenderer, RepaintDrawsTheShadowAgain) {
  Rig rig;
  rig.console.clearScreen();
  rig.console.printLine("merhaba");
  rig.console.setCursorVisible(true, CursorShape::Block);
  rig.console.flush();
  // Goes straight to the emulator, so the renderer cannot know that the cells are blank and the
  // cursor hidden.
  rig.terminal.write("\x1b[2J\x1b[?25l");  // the terminal was used by others meanwhile
  // Takes no screen, so the picture has to come from what the renderer itself remembers.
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
    // An empty queue reads as no key; the Enter pushed last ends the line before that.
    std::optional<Key> readKey() override {
      if (keys.empty()) return std::nullopt;
      Key k = keys.front();
      keys.pop_front();
      return k;
    }
    bool keyReady() const override { return !keys.empty(); }
  } burst;
  // The line takes 255 of the 300 characters and refuses 45, which together may sound the bell
  // only once.
  for (int i = 0; i < 300; ++i) burst.keys.push_back({KeyKind::Character, static_cast<std::uint8_t>('a' + i % 26)});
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
  // Compared by hand, since Rig is tied to a scripted keyboard.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(terminal.at(r, c), glyphOf(console.screen().cell(r, c)));
}

TEST(TerminalRenderer, LinuxConsoleGetsItsOwnCursorShapes) {
  MiniTerminal terminal(80, 25);
  // With this option the shapes are expected as CSI ? n c, recorded as "c4" and "c0", in place of
  // the "q2" and "q0" of the tests above.
  TerminalRenderer renderer(terminal, 80, 25, TerminalRenderer::Options{true});
  ScriptedKeyboard keyboard;
  Console console(renderer, keyboard);
  console.clearScreen();
  console.setCursorVisible(true, CursorShape::Block);
  console.flush();
  EXPECT_EQ(terminal.shape, "c4");
  renderer.finish(console.screen());
  EXPECT_EQ(terminal.shape, "c0");
}

}  // namespace
}  // namespace tilkicano

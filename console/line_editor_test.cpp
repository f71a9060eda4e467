#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "testing/key_script.h"
#include "testing/memory_terminal.h"
#include "testing/screen_rows.h"

namespace tilkicano {
namespace {

// The editor's keys as the decoder hands them over; which bytes each
// terminal sends for them is the decoder's own business.
const Keys kHome = press(KeyKind::Home);
const Keys kEnd = press(KeyKind::End);
const Keys kLeft = press(KeyKind::Left);
const Keys kRight = press(KeyKind::Right);
const Keys kIns = press(KeyKind::Insert);
const Keys kBackspace = press(KeyKind::Backspace);
const Keys kDel = press(KeyKind::Delete);
const Keys kWordLeft = press(KeyKind::WordLeft);
const Keys kWordRight = press(KeyKind::WordRight);
const Keys kToEnd = press(KeyKind::DeleteToEnd);
const Keys kEscape = press(KeyKind::Escape);
const Keys kTab = press(KeyKind::Tab);
const Keys kBreak = press(KeyKind::Break);
const Keys kEnter = press(KeyKind::Enter);
const Keys kEndInsert = press(KeyKind::EndInsert);  // Ctrl-J
const Keys kBeep = press(KeyKind::Beep);
const Keys kLegend = press(KeyKind::Legend);  // Ctrl-T
const Keys kIgnored = press(KeyKind::Ignored);

using Rows = std::vector<std::string>;

/// What the screen looked like each time the editor asked for a key.
struct Wait {
  bool visible;
  CursorShape shape;
  int row;
  int column;
  bool wrapPending;
  int presents;
};

/// A keyboard that notes the cursor at every read, then reads the scripted
/// keys.
class WatchingKeyboard : public Keyboard {
 public:
  std::optional<Key> readKey() override {
    const Screen& s = console->screen();
    waits.push_back(
        {s.cursorVisible(), s.cursorShape(), s.row(), s.column(), s.wrapPending(), sink->presents});
    return keys.readKey();
  }

  KeyScript keys;
  const Console* console = nullptr;
  const MemorySink* sink = nullptr;
  std::vector<Wait> waits;
};

/// A console of the given size with a prompt-less editor around it.
struct Editing {
  explicit Editing(int width = 80, int height = 25) : console(sink, keyboard, width, height) {
    keyboard.console = &console;
    keyboard.sink = &sink;
  }

  /// Adds keys after those not read yet.
  Editing& type(const Keys& keys) {
    keyboard.keys.type(keys);
    return *this;
  }

  /// Writes the prompt and edits one line; false when the run ended.
  bool edit(const std::string& prompt = "? ") {
    console.screen().putText(prompt);
    try {
      line = console.editLine();
      return true;
    } catch (const RunEnded&) {
      return false;
    }
  }

  /// The rows from the first to the last non-empty one.
  Rows usedRows() const { return tilkicano::usedRows(console); }

  int row() const { return console.screen().row(); }
  int column() const { return console.screen().column(); }

  MemorySink sink;
  WatchingKeyboard keyboard;
  Console console;
  std::string line;
};

TEST(LineEditorTest, KeysEditTheLineAndItsRow) {
  struct Case {
    const char* what;
    Keys keys;
    std::string line;
    std::string row;  // the whole first row
    int column;       // the cursor when Enter was pressed
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"plain typing", "abc", "abc", "? abc", 6},
      {"overtype", "abc" + kHome + "x", "xbc", "? xbc", 4},
      {"insert", "abc" + kHome + kIns + "xy", "xyabc", "? xyabc", 5},
      {"Left ends insert", "abc" + kHome + kIns + "x" + kLeft + "y", "yabc", "? yabc", 4},
      {"Right ends insert", "abc" + kHome + kIns + kRight + "z", "azc", "? azc", 5},
      {"Home ends insert", "abc" + kIns + kHome + "z", "zbc", "? zbc", 4},
      {"Ctrl-J ends insert", "ab" + kHome + kIns + kEndInsert + "x", "xb", "? xb", 4},
      {"Backspace keeps insert", "abc" + kHome + kIns + "x" + kBackspace + "y", "yabc", "? yabc", 4},
      {"Del keeps insert", "abc" + kHome + kIns + kDel + "x", "xbc", "? xbc", 4},
      {"Backspace", "abc" + kLeft + kBackspace, "ac", "? ac", 4},
      {"Backspace at 0", "abc" + kHome + kBackspace, "bc", "? bc", 3},
      {"Backspace on empty", kBackspace + kBackspace, "", "?", 3},
      {"Del", "abc" + kHome + kDel, "bc", "? bc", 3},
      {"Del at the end", "abc" + kDel, "abc", "? abc", 6},
      {"Right at the end", "ab" + kRight + kRight + "c", "ab  c", "? ab  c", 8},
      {"Left at 0", kLeft + "a", "a", "? a", 4},
      {"End", "abc" + kHome + kEnd + "d", "abcd", "? abcd", 7},
      {"Tab at 0", kTab + "x", "        x", "?         x", 12},
      {"Tab at 5", "abcde" + kTab + "x", "abcde   x", "? abcde   x", 12},
      {"Tab at 8", "abcdefgh" + kTab + "x", "abcdefgh        x", "? abcdefgh        x", 20},
      {"Tab overtypes", "abcdefghij" + kHome + kTab, "        ij", "?         ij", 11},
      {"Tab inserts", "ab" + kHome + kIns + kTab, "        ab", "?         ab", 11},
      {"Ctrl-End", "abcdef" + kLeft + kLeft + kLeft + kToEnd, "abc", "? abc", 6},
      {"Ctrl-End at 0", "abcdef" + kHome + kToEnd, "", "?", 3},
      {"Esc", "abc" + kEscape + "d", "d", "? d", 4},
      {"Ctrl-J", "ab" + kEndInsert + "c", "abc", "? abc", 6},
      {"Ctrl-T and ignored keys", "a" + kLegend + kIgnored + kIgnored + "b", "ab", "? ab", 5},
      {"0xFD is ignored", "a" + character(0xFD) + "b", "ab", "? ab", 5},
      {"glyph codes", character(0x01) + "⌂", "\x01\x7F", "? ☺⌂", 5},
      {"Turkish letters", "Çağrı", "Çağrı"_cp, "? Çağrı", 8},
      {"Enter in the middle", "abcdef" + kHome + kRight, "abcdef", "? abcdef", 4},
  };
  // clang-format on
  for (const Case& c : cases) {
    Editing e;
    e.type(c.keys + kEnter);
    ASSERT_TRUE(e.edit()) << c.what;
    EXPECT_EQ(fromCp857(e.line), fromCp857(c.line)) << c.what;
    EXPECT_EQ(e.usedRows(), Rows{c.row}) << c.what;
    EXPECT_EQ(e.row(), 1) << c.what;
    EXPECT_EQ(e.column(), c.column) << c.what;
  }
}

TEST(LineEditorTest, WordMovesStopAtAsciiWords) {
  struct Case {
    const char* what;
    Keys keys;
    int column;  // the cursor column while waiting after the keys
  };
  // "? " takes columns 1 and 2, so edit position p is at column p + 3.
  // clang-format off
  const std::vector<Case> cases = {
      {"left to the word start", "ab cd  ef" + kWordLeft, 10},
      {"left over blanks", "ab cd  ef" + kWordLeft + kWordLeft, 6},
      {"left to 0", "ab cd  ef" + kWordLeft + kWordLeft + kWordLeft, 3},
      {"left without a word", "  ,, " + kWordLeft, 3},
      {"left from inside a word", "abc" + kLeft + kWordLeft, 3},
      {"Turkish letters separate", "aşb" + kWordLeft, 5},
      {"right to the next word", "ab, cd" + kHome + kWordRight, 7},
      {"right twice", "ab, cd" + kHome + kWordRight + kWordRight, 9},
      {"right without a word", "ab  " + kHome + kWordRight, 7},
      {"digits are word characters", "a1b2 c" + kHome + kWordRight, 8},
  };
  // clang-format on
  for (const Case& c : cases) {
    Editing e;
    e.type(c.keys);
    EXPECT_FALSE(e.edit()) << c.what;
    ASSERT_FALSE(e.keyboard.waits.empty());
    EXPECT_EQ(e.keyboard.waits.back().column, c.column) << c.what;
  }
}

TEST(LineEditorTest, WordMovesEndInsertMode) {
  Editing e;
  e.type("ab cd" + kIns + kWordLeft + "x" + kHome + kIns + kWordRight + "y" + kEnter);
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.line, "ab yd");
}

TEST(LineEditorTest, The256thCharacterIsRefusedWithABeep) {
  Editing e;
  e.type(std::string(255, 'a') + "b" + kRight + kTab + kHome + kIns + "c" + kEnd + kBackspace +
         kEnter);
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.line, std::string(254, 'a'));
  EXPECT_EQ(e.sink.bells, 4);  // "b", Right, Tab and the inserted "c"
  // 2 + 255 cells, then Backspace blanked the last one.
  EXPECT_EQ(e.usedRows(), (Rows{"? " + std::string(78, 'a'), std::string(80, 'a'),
                                std::string(80, 'a'), std::string(16, 'a')}));
  EXPECT_EQ(e.row(), 4);
  EXPECT_EQ(e.column(), 17);

  // A Tab on a full line in insert mode refuses all of its 8 blanks.
  Editing full;
  full.type(std::string(255, 'a') + kHome + kIns + kTab + kEnter);
  ASSERT_TRUE(full.edit());
  EXPECT_EQ(full.line, std::string(255, 'a'));
  EXPECT_EQ(full.sink.bells, 8);
}

TEST(LineEditorTest, ALongLineWrapsAndEditsAcrossRows) {
  // Insert at the last cell of the first row: the rest moves on into row 2.
  Editing e;
  e.type(std::string(78, 'a') + "bcd" + kHome + Keys(77, Key{KeyKind::Right}) + kIns + "X" +
         kEnter);
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.line, std::string(77, 'a') + "Xabcd");
  EXPECT_EQ(e.usedRows(), (Rows{"? " + std::string(77, 'a') + "X", "abcd"}));
  EXPECT_EQ(e.row(), 2);
  EXPECT_EQ(e.column(), 1);  // the edit position after X: column 1 of row 2
}

TEST(LineEditorTest, AnEchoEndingInTheLastColumnRestsOnTheNextRow) {
  Editing e;
  e.type(std::string(78, 'x') + kEnter);
  ASSERT_TRUE(e.edit());
  // Waiting after the 78th character: column 1 of row 2, no wrap pending.
  const Wait last = e.keyboard.waits.back();
  EXPECT_EQ(last.row, 2);
  EXPECT_EQ(last.column, 1);
  EXPECT_FALSE(last.wrapPending);
  EXPECT_EQ(e.row(), 2);
  EXPECT_EQ(e.column(), 1);
  e.console.screen().lineEnd();
  EXPECT_EQ(e.row(), 3);  // the next output leaves row 2 empty

  // Backspace then brings the cursor back onto row 1.
  Editing f;
  f.type(std::string(78, 'x') + kBackspace + kEnter);
  ASSERT_TRUE(f.edit());
  EXPECT_EQ(f.usedRows(), Rows{"? " + std::string(77, 'x')});
  EXPECT_EQ(f.row(), 1);
  EXPECT_EQ(f.column(), 80);
}

TEST(LineEditorTest, TypingOnTheLastWindowRowScrollsAndTheStartCellMovesUp) {
  Editing e;
  e.console.moveCursor(23, 1);
  e.console.screen().putText("top");
  e.console.moveCursor(24, 1);
  e.type(std::string(78, 'a') + std::string(22, 'b') + kHome + "X" + kEnter);
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.console.screen().scrolls(), 1);
  Rows expected(24);
  expected[21] = "top";
  expected[22] = "? X" + std::string(77, 'a');
  expected[23] = std::string(22, 'b');
  EXPECT_EQ(e.usedRows(), expected);
  EXPECT_EQ(e.row(), 23);  // after X, in the moved start row
  EXPECT_EQ(e.column(), 4);
}

TEST(LineEditorTest, AnEchoFillingTheLastWindowRowScrollsWhileWaiting) {
  Editing e;
  e.console.moveCursor(24, 1);
  e.type(std::string(78, 'a') + kEscape + "z" + kEnter);
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.console.screen().scrolls(), 1);
  Rows expected(23);
  expected[22] = "? z";
  EXPECT_EQ(e.usedRows(), expected);
  EXPECT_EQ(e.row(), 23);
  EXPECT_EQ(e.column(), 4);
  for (const Wait& w : e.keyboard.waits) EXPECT_FALSE(w.wrapPending);
}

TEST(LineEditorTest, APromptEndingInTheLastColumnStartsTheLineOnTheNextRow) {
  Editing e;
  e.type("ab" + kEnter);
  ASSERT_TRUE(e.edit(std::string(78, 'p') + "? "));
  EXPECT_EQ(e.keyboard.waits.front().row, 2);
  EXPECT_EQ(e.keyboard.waits.front().column, 1);
  EXPECT_EQ(e.usedRows(), (Rows{std::string(78, 'p') + "?", "ab"}));
  EXPECT_EQ(e.line, "ab");

  // On the last window row the start row scrolls into place first.
  Editing f;
  f.console.moveCursor(24, 1);
  f.type(kEnter);
  ASSERT_TRUE(f.edit(std::string(78, 'p') + "? "));
  EXPECT_EQ(f.console.screen().scrolls(), 1);
  EXPECT_EQ(f.console.screen().rowText(23), std::string(78, 'p') + "?");
  EXPECT_EQ(f.row(), 24);
  EXPECT_EQ(f.column(), 1);
  EXPECT_EQ(f.line, "");
}

TEST(LineEditorTest, TheCursorShowsOnlyWhileWaitingWithTheShapeOfTheMode) {
  Editing e;
  e.type("a" + kIns + "b" + kLeft + kBeep + kEnter);
  ASSERT_TRUE(e.edit());
  struct Expected {
    CursorShape shape;
    int column;
  };
  const std::vector<Expected> expected = {
      {CursorShape::Underline, 3}, {CursorShape::Underline, 4},  // before and after "a"
      {CursorShape::Block, 4},     {CursorShape::Block, 5},      // Ins, "b"
      {CursorShape::Underline, 4}, {CursorShape::Underline, 4},  // Left, Ctrl-G
  };
  ASSERT_EQ(e.keyboard.waits.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Wait& w = e.keyboard.waits[i];
    EXPECT_TRUE(w.visible) << "wait " << i;
    EXPECT_EQ(w.shape, expected[i].shape) << "wait " << i;
    EXPECT_EQ(w.column, expected[i].column) << "wait " << i;
    // Each key is handed to the sink exactly once, right before the wait.
    EXPECT_EQ(w.presents, static_cast<int>(i) + 1) << "wait " << i;
  }
  EXPECT_EQ(e.sink.bells, 1);
  EXPECT_FALSE(e.console.screen().cursorVisible());
  EXPECT_EQ(e.sink.presents, static_cast<int>(expected.size()) + 1);
}

TEST(LineEditorTest, BreakWritesItsMarkAfterTheTypedText) {
  struct Case {
    const char* what;
    Keys keys;
    Rows rows;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"cursor in the middle", "ali" + kHome + kBreak, {"? ali*Break*"}},
      {"empty line", kBreak, {"? *Break*"}},
      {"insert mode", "ali" + kIns + kBreak, {"? ali*Break*"}},
      {"text up to the last column", std::string(78, 'x') + kBreak,
       {"? " + std::string(78, 'x'), "*Break*"}},
      {"keys after the break are not read", "a" + kBreak + "b" + kEnter, {"? a*Break*"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Editing e;
    e.type(c.keys);
    EXPECT_FALSE(e.edit()) << c.what;
    EXPECT_EQ(e.usedRows(), c.rows) << c.what;
    EXPECT_FALSE(e.console.screen().cursorVisible()) << c.what;
  }
  Editing ctrlC;
  ctrlC.type("ali" + kBreak + "x");
  EXPECT_FALSE(ctrlC.edit());
  EXPECT_FALSE(ctrlC.keyboard.keys.exhausted());
}

TEST(LineEditorTest, TheEndOfTheInputEndsTheRunWritingNothingMore) {
  Editing e;
  e.type("ab" + kLeft);
  const int presentsBefore = e.sink.presents;
  EXPECT_FALSE(e.edit());
  EXPECT_EQ(e.usedRows(), Rows{"? ab"});
  EXPECT_FALSE(e.console.screen().cursorVisible());
  EXPECT_EQ(e.column(), 4);
  EXPECT_EQ(e.sink.presents, presentsBefore + 5);  // four waits, then the last flush
}

TEST(LineEditorTest, EveryCallStartsAfreshInOvertypeMode) {
  Editing e;
  e.type("ab" + kIns + kEnter).type("xy" + kHome + "z" + kEnter);
  ASSERT_TRUE(e.edit());
  e.console.screen().lineEnd();
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.line, "zy");
  EXPECT_EQ(e.usedRows(), (Rows{"? ab", "? zy"}));
}

TEST(LineEditorTest, ATinyScreenKeepsTheCursorInside) {
  Editing e(10, 3);  // a text window of two rows
  e.type("abcdefghijklmnopqrstuvwxy" + kHome + "Z" + kEnter);
  ASSERT_TRUE(e.edit());
  EXPECT_EQ(e.line, "Zbcdefghijklmnopqrstuvwxy");
  // Positions 0..7 scrolled away; the cursor stays in the top row.
  EXPECT_EQ(e.usedRows(), (Rows{"ijklmnopqr", "stuvwxy"}));
  EXPECT_EQ(e.row(), 1);
  for (const Wait& w : e.keyboard.waits) {
    EXPECT_GE(w.row, 1);
    EXPECT_LE(w.row, 2);
    EXPECT_FALSE(w.wrapPending);
  }
}

}  // namespace
}  // namespace tilkicano

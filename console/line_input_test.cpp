#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "testing/key_script.h"
#include "testing/memory_terminal.h"
#include "testing/screen_rows.h"

namespace tilkicano {

namespace {

using Rows = std::vector<std::string>;

const Keys kEnter = press(KeyKind::Enter);
const Keys kHome = press(KeyKind::Home);
const Keys kBreak = press(KeyKind::Break);

/// A console on an 80x25 screen whose keys are scripted.
struct Input {
  Input() : console(sink, keyboard) {}

  Rows usedRows() const { return tilkicano::usedRows(console); }

  MemorySink sink;
  KeyScript keyboard;
  Console console;
};

TEST(LineInputTest, RefusedNumbersGetTheRedoSequenceRowByRow) {
  struct Case {
    std::string prompt;
    std::vector<std::string> lines;  // typed, each ended by Enter
    Rows rows;
    float value;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"", {"abc", "42"}, {"? abc", "", "Redo from start", "? 42"}, 42.0f},
      {"", {"1e39", "7"}, {"? 1e39", "", "Overflow", "Redo from start", "? 7"}, 7.0f},
      {"", {"1.5%", "3"}, {"? 1.5%", "", "Type mismatch", "Redo from start", "? 3"}, 3.0f},
      {"", {"1,5", "5 5 x", "-7.5"},
       {"? 1,5", "", "Redo from start", "? 5 5 x", "", "Redo from start", "? -7.5"}, -7.5f},
      {"tahmin et bakalım.."_cp, {"x", "5"},
       {"tahmin et bakalım..? x", "", "Redo from start", "tahmin et bakalım..? 5"}, 5.0f},
      {"", {""}, {"?"}, 0.0f},
  };
  // clang-format on
  for (const Case& c : cases) {
    Input in;
    for (const std::string& line : c.lines) in.keyboard.type(line + kEnter);
    float value = -1.0f;
    ASSERT_NO_THROW(value = in.console.readNumber(c.prompt)) << c.lines.front();
    EXPECT_EQ(value, c.value) << c.lines.front();
    EXPECT_EQ(in.usedRows(), c.rows) << c.lines.front();
    // The next output starts at column 1 of the row after the answer.
    EXPECT_EQ(in.console.cursorRow(), static_cast<int>(c.rows.size()) + 1) << c.lines.front();
    EXPECT_EQ(in.console.cursorColumn(), 1) << c.lines.front();
    EXPECT_TRUE(in.keyboard.exhausted());
  }
}

TEST(LineInputTest, TextAnswersAndTheirRefusals) {
  struct Case {
    std::string prompt;
    std::vector<std::string> lines;
    Rows rows;
    std::string answer;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"", {"  ali  "}, {"?   ali"}, "ali"},
      {"(e/h)", {"e"}, {"(e/h)? e"}, "e"},
      {"(e/h)", {"ali, veli", "\"ali, veli\""},
       {"(e/h)? ali, veli", "", "Redo from start", "(e/h)? \"ali, veli\""}, "ali, veli"},
      {"", {""}, {"?"}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    Input in;
    for (const std::string& line : c.lines) in.keyboard.type(line + kEnter);
    std::string answer;
    ASSERT_NO_THROW(answer = in.console.readLine(c.prompt)) << c.lines.front();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(in.usedRows(), c.rows) << c.lines.front();
    EXPECT_EQ(in.console.cursorRow(), static_cast<int>(c.rows.size()) + 1) << c.lines.front();
  }
}

TEST(LineInputTest, ThePromptIsWrittenWithoutTheFitRule) {
  Input in;
  in.console.print(std::string(74, 'x'));
  in.keyboard.type("e" + kEnter);
  EXPECT_EQ(in.console.readLine("(e/h)"), "e");
  // "(e/h)?" fills columns 75..80, its blank goes to column 1 of row 2.
  EXPECT_EQ(in.usedRows(), (Rows{std::string(74, 'x') + "(e/h)?", " e"}));
}

TEST(LineInputTest, TheLineEndIsMadeFromWhereTheCursorStoodAtEnter) {
  // An echo ending in the last column: the cursor waits on row 2, so the
  // next output starts on row 3 and row 2 stays empty.
  Input full;
  full.keyboard.type(std::string(78, 'x') + kEnter);
  EXPECT_EQ(full.console.readLine(""), std::string(78, 'x'));
  full.console.printLine("next");
  EXPECT_EQ(full.usedRows(), (Rows{"? " + std::string(78, 'x'), "", "next"}));

  // Enter on the first row of a two-row line: the row below the cursor is
  // the line's second row, and the next output starts there.
  Input early;
  early.keyboard.type(std::string(85, 'a') + kHome + kEnter);
  EXPECT_EQ(early.console.readLine(""), std::string(85, 'a'));
  early.console.print("next");
  EXPECT_EQ(early.usedRows(), (Rows{"? " + std::string(78, 'a'), "nextaaa"}));
}

TEST(LineInputTest, ABreakEndsTheQuestionAfterTheTypedText) {
  Input in;
  in.keyboard.type("ali" + kBreak);
  EXPECT_THROW(in.console.readLine(""), RunEnded);
  EXPECT_EQ(in.usedRows(), Rows{"? ali*Break*"});
  EXPECT_EQ(in.console.cursorColumn(), 13);

  Input redo;
  redo.keyboard.type("abc" + kEnter)
      .type("4" + kHome + kBreak);  // refused, then a break with the cursor at 0
  EXPECT_THROW(redo.console.readNumber(""), RunEnded);
  EXPECT_EQ(redo.usedRows(), (Rows{"? abc", "", "Redo from start", "? 4*Break*"}));
}

}  // namespace
}  // namespace tilkicano

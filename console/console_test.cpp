// The screen output rules: line end, wrap, fit rule, scrolling, cursor queries.
#include "console/console.h"

#include <gtest/gtest.h>

#include "testing/key_script.h"
#include "testing/memory_terminal.h"
#include "testing/screen_rows.h"

namespace tilkicano {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  std::vector<std::string> rows() const { return screenRows(console); }
  std::string text(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

  MemorySink sink;
  KeyScript keyboard;
  Console console{sink, keyboard, 80, 25};
};

TEST_F(ConsoleTest, FullRowThenLineEndLeavesNoEmptyRow) {
  console.printLine(text('x', 80));
  console.printLine("y");
  EXPECT_EQ(console.screen().rowText(1), text('x', 80));
  EXPECT_EQ(console.screen().rowText(2), "y");
  EXPECT_EQ(console.cursorRow(), 3);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleTest, PendingWrapIsReportedAsTheNextRowWithoutMoving) {
  console.print(text('x', 80));
  EXPECT_TRUE(console.screen().wrapPending());
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.screen().row(), 1);
  console.print("");  // the empty text keeps the wrap pending
  EXPECT_TRUE(console.screen().wrapPending());
  console.newLine();  // one move, to row 2 and no further
  EXPECT_EQ(console.cursorRow(), 2);
  console.print(text('x', 80));
  console.print("ab");
  EXPECT_EQ(console.screen().rowText(3), "ab");
}

TEST_F(ConsoleTest, FitRuleMovesItemsThatDoNotFitTheRestOfTheRow) {
  struct Case {
    int column;
    std::string item;
    int startRow;
    int startColumn;
  };
  const Case cases[] = {
      {75, text('a', 10), 2, 1},   // 6 columns left: next row
      {71, text('a', 10), 1, 71},  // exactly 10 left: fills to column 80
      {78, "b57 ", 2, 1},          // a 4-character number item at column 78
      {78, "b5 ", 1, 78},          // a 3-character one fills 78..80
      {1, text('c', 100), 1, 1},   // longer than a row, from column 1: not moved
  };
  for (const Case& c : cases) {
    console.clearScreen();
    console.moveCursor(1, c.column);
    console.print(c.item);
    EXPECT_EQ(console.screen().cell(c.startRow, c.startColumn),
              static_cast<std::uint8_t>(c.item[0]))
        << "column " << c.column << " item " << c.item;
  }
  // A wrap pending counts as column 81: any non-empty item starts a new row.
  console.clearScreen();
  console.print(text('x', 78));
  console.print("...");
  EXPECT_EQ(console.screen().rowText(2), "...");
}

TEST_F(ConsoleTest, NumberItemsFollowTheFitRule) {
  console.moveCursor(1, 78);
  console.printNumber(57.0f);
  EXPECT_EQ(console.screen().rowText(2), " 57");
  console.moveCursor(3, 78);
  console.printNumber(static_cast<std::int16_t>(5));
  EXPECT_EQ(console.screen().rowText(3).substr(77), " 5");
  EXPECT_TRUE(console.screen().wrapPending());
}

TEST_F(ConsoleTest, LineEndOnTheWindowsLastRowScrollsRowsOneTo24Only) {
  console.moveCursor(25, 1);
  console.screen().putText("bottom");  // only a moved cursor ever reaches row 25
  for (int i = 1; i <= 24; ++i) {
    console.moveCursor(i, 1);
    console.print("row" + std::to_string(i));
  }
  console.moveCursor(24, 5);
  console.newLine();
  const auto r = rows();
  EXPECT_EQ(r[0], "row2");
  EXPECT_EQ(r[22], "row24");
  EXPECT_EQ(r[23], "");
  EXPECT_EQ(r[24], "bottom");
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(sink.scrolls, 1);
}

TEST_F(ConsoleTest, LineEndOnRow25AlsoScrollsTheWindowAndLandsOnRow24) {
  console.moveCursor(1, 1);
  console.print("top");
  console.moveCursor(25, 3);
  console.newLine();
  EXPECT_EQ(console.screen().rowText(1), "");
  EXPECT_EQ(console.cursorRow(), 24);
}

TEST_F(ConsoleTest, PendingWrapOnRow24ReportsRow24AndScrollsNothing) {
  console.moveCursor(24, 1);
  console.print(text('z', 80));
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(sink.scrolls, 0);
  console.print("n");  // now the window scrolls and the text goes on below
  EXPECT_EQ(console.screen().rowText(23), text('z', 80));
  EXPECT_EQ(console.screen().rowText(24), "n");
}

TEST_F(ConsoleTest, ClearScreenBlanksEveryRowAndHomesTheCursor) {
  console.moveCursor(25, 1);
  console.screen().putText("x");
  console.moveCursor(10, 10);
  console.print("y");
  console.clearScreen();
  for (const auto& row : rows()) EXPECT_EQ(row, "");
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleTest, EveryOperationHandsItsChangesToTheSink) {
  const int before = sink.presents;
  console.print("a");
  console.printLine("b");
  console.newLine();
  console.moveCursor(2, 1);
  EXPECT_EQ(sink.presents - before, 4);
}

}  // namespace
}  // namespace tilkicano

// The transcript: every row once, in its final form, in order; the question
// out before the first key is read; the answer as it stood at Enter.
#include "terminal/transcript_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/presentation.h"
#include "testing/fixed_time.h"
#include "testing/memory_terminal.h"

namespace tilkicano {
namespace {

struct StringWriter : ByteWriter {
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  std::string text;
  int writes = 0;
};

/// A keyboard that remembers what the transcript held when the first key was
/// asked for, then plays scripted bytes.
struct WatchingKeyboard : Keyboard {
  WatchingKeyboard(const StringWriter& out, std::string_view bytes) : out_(out), keys_(bytes) {}
  std::optional<Key> readKey() override {
    if (!asked) {
      asked = true;
      seenAtFirstKey = out_.text;
    }
    return keys_.readKey();
  }
  const StringWriter& out_;
  ScriptedKeyboard keys_;
  bool asked = false;
  std::string seenAtFirstKey;
};

/// A console whose screen goes into a transcript, with the persona's voice.
struct TranscriptRun {
  explicit TranscriptRun(std::string_view keys, int width = 80, int height = 25)
      : keyboard(out, keys),
        sink(out),
        console(sink, keyboard, width, height),
        random(clock),
        persona(console, random, waiter) {}

  /// Runs `steps` until they end or the run ends, then finishes the
  /// transcript, as the program does.
  template <typename Steps>
  const std::string& run(Steps steps) {
    try {
      steps();
    } catch (const RunEnded&) {
    }
    sink.finish(console.screen());
    return out.text;
  }

  StringWriter out;
  WatchingKeyboard keyboard;
  TranscriptSink sink;
  Console console;
  FixedClock clock;
  CountingWaiter waiter;
  RandomSource random;
  Persona persona;
};

TEST(TranscriptSink, TypedLinesAppearOnceWithTheirWholeText) {
  TranscriptRun t("");
  t.run([&] {
    t.console.clearScreen();
    t.persona.typeLine("merhaba"_cp);
    t.persona.typeLine("ben tilkicano...  "_cp);
    t.persona.typeLine("senin adın ne güzelim"_cp);
  });
  EXPECT_EQ(t.out.text, "merhaba\nben tilkicano...\nsenin adın ne güzelim\n");
}

TEST(TranscriptSink, RowsThatScrollOffComeOutOnceInOrder) {
  // The answer starts on the bottom row of the window, wraps twice and so
  // scrolls its own first row, the one whose "?" is printed already, off.
  const std::string answer(170, 'x');
  TranscriptRun t(answer + "\r", 80, 6);
  std::string expected;
  t.run([&] {
    for (int i = 1; i <= 40; ++i) {
      const std::string line = "satır " + std::to_string(i);
      i % 2 ? t.persona.typeLine(toCp857(line)) : t.console.printLine(toCp857(line));
      expected += line + "\n";
    }
    t.console.readLine("");
    for (int i = 41; i <= 50; ++i) t.persona.typeLine(toCp857("satır " + std::to_string(i)));
  });
  expected +=
      "? " + answer.substr(0, 78) + "\n" + answer.substr(78, 80) + "\n" + answer.substr(158) + "\n";
  for (int i = 41; i <= 50; ++i) expected += "satır " + std::to_string(i) + "\n";
  EXPECT_EQ(t.out.text, expected);
}

TEST(TranscriptSink, TheQuestionAndItsMarkAreOutBeforeTheFirstKeyIsRead) {
  TranscriptRun t("ali\r");
  t.run([&] {
    t.console.clearScreen();
    t.persona.typeLine("senin adın ne güzelim"_cp);
    t.console.readLine("");
    t.console.printLine("ali..."_cp);
  });
  EXPECT_EQ(t.keyboard.seenAtFirstKey, "senin adın ne güzelim\n?");
  EXPECT_EQ(t.out.text, "senin adın ne güzelim\n? ali\nali...\n");
}

TEST(TranscriptSink, AnswersStandAsTheyReadAtEnterOrAtTheEnd) {
  struct Case {
    const char* name;
    std::string keys;
    std::string expected;
  };
  const std::string hundred(100, 'x');
  // clang-format off
  const Case cases[] = {
      {"edited", "alx\x7f" "i\x1b[D\x1b[D\x1b[3~\r", "? ai\nson\n"},
      {"wrapped over two rows", hundred + "\r",
       "? " + hundred.substr(0, 78) + "\n" + hundred.substr(78) + "\nson\n"},
      {"broken off", "ali\x03", "? ali*Break*\n"},
      {"input ended in the line", "al", "? al\n"},
      {"input ended at once", "", "?\n"},
      {"control glyphs", "\x01\x18\r", "? ☺↑\nson\n"},
      {"refused and asked again", "a,b\rali\r", "? a,b\n\nRedo from start\n? ali\nson\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TranscriptRun t(c.keys);
    t.run([&] {
      t.console.clearScreen();
      t.console.readLine("");
      t.console.printLine("son");
    });
    EXPECT_EQ(t.out.text, c.expected) << c.name;
  }
}

TEST(TranscriptSink, APromptThatFillsItsRowPutsTheAnswerOnTheNextRow) {
  TranscriptRun t("ali\r");
  t.run([&] {
    t.console.clearScreen();
    t.console.print(std::string(78, '-'));
    t.console.readLine("");
  });
  EXPECT_EQ(t.keyboard.seenAtFirstKey, std::string(78, '-') + "?\n");
  EXPECT_EQ(t.out.text, std::string(78, '-') + "?\nali\n");
}

TEST(TranscriptSink, ARowBelowTheCursorThatHoldsTextKeepsTheQuestionBack) {
  // The cursor is moved up into an empty row above rows of text: the editor
  // there waits over text it may yet reach, so nothing is printed before the
  // first key, whichever of the rows below holds the text.
  struct Case {
    int textRow;
    std::string expected;
  };
  const Case cases[] = {
      {3, "bir\n? ali\nüç\n"},
      {4, "bir\n? ali\n\ndört\n"},
  };
  for (const Case& c : cases) {
    TranscriptRun t("ali\r");
    t.run([&] {
      t.console.clearScreen();
      t.console.printLine("bir");
      t.console.moveCursor(c.textRow, 1);
      t.console.print(c.textRow == 3 ? "üç"_cp : "dört"_cp);
      t.console.moveCursor(2, 1);
      t.console.readLine("");
    });
    EXPECT_EQ(t.keyboard.seenAtFirstKey, "") << "text on row " << c.textRow;
    EXPECT_EQ(t.out.text, c.expected) << "text on row " << c.textRow;
  }
}

TEST(TranscriptSink, EmptyRowsStayAndNoControlBytesButLineEnds) {
  TranscriptRun t("\r");
  t.run([&] {
    t.console.clearScreen();
    t.console.printLine("a");
    t.console.newLine();
    t.console.beep();
    t.console.print("b");
    t.console.readLine("(e/h)");
  });
  // The beep and the line ends of the screen leave no byte but '\n'.
  EXPECT_EQ(t.out.text, "a\n\nb(e/h)?\n");
}

/// Tells the transcript of each wait, as the page's waiter does, and keeps
/// what the transcript held at every wait.
struct TellingWaiter : Waiter {
  void waitTicks(long) override {
    sink->waitBegins(*screen);
    seen.push_back(out->text);
  }
  TranscriptSink* sink = nullptr;
  const Screen* screen = nullptr;
  const StringWriter* out = nullptr;
  std::vector<std::string> seen;
};

TEST(TranscriptSink, ToldOfTheWaitsPrintsEachLineOnceAtTheFirstWaitAfterIt) {
  StringWriter out;
  ScriptedKeyboard keys("ali\r");
  TranscriptSink sink(out);
  Console console(sink, keys, 80, 4);
  FixedClock clock;
  RandomSource random(clock);
  TellingWaiter waiter;
  waiter.sink = &sink;
  waiter.screen = &console.screen();
  waiter.out = &out;
  Persona persona(console, random, waiter);
  console.clearScreen();
  persona.typeLine("merhaba"_cp);
  persona.pause();
  persona.typeLine("senin adın ne"_cp);
  console.readLine("");
  for (const char* line : {"bir", "iki", "üç", "dört"}) persona.typeLine(toCp857(line));
  sink.finish(console.screen());

  // The same text as without the waits' word, in the same order, each line
  // out by the first wait after it ends (a scroll prints one too).
  EXPECT_EQ(out.text, "merhaba\nsenin adın ne\n? ali\nbir\niki\nüç\ndört\n");
  auto seenAt = [&](std::size_t wait) { return waiter.seen.at(wait); };
  EXPECT_EQ(seenAt(0), "");                // the first letter of "merhaba"
  EXPECT_EQ(seenAt(6), "");                // its last letter
  EXPECT_EQ(seenAt(7), "merhaba\n");       // the pause
  EXPECT_EQ(seenAt(8 + 12), "merhaba\n");  // the last letter of the question
  const std::size_t bir = 8 + 13;          // the first letter after the answer
  EXPECT_EQ(seenAt(bir), "merhaba\nsenin adın ne\n? ali\n");
  EXPECT_EQ(seenAt(bir + 3), "merhaba\nsenin adın ne\n? ali\nbir\n");
  EXPECT_EQ(waiter.seen.back(), "merhaba\nsenin adın ne\n? ali\nbir\niki\nüç\n");
}

/// A terminal that edits its lines itself: each line reaches the program
/// whole, and its echo is on the terminal (in `out`) before the program
/// reads it.
struct EchoingTerminal : Keyboard {
  struct Line {
    std::string echo;  // what the terminal showed while it was typed
    std::string keys;  // what the program reads
  };
  EchoingTerminal(StringWriter& out, std::vector<Line> lines) : out_(out), lines_(lines) {}
  std::optional<Key> readKey() override {
    if (keys_.exhausted() && next_ < lines_.size()) {
      out_.text += lines_[next_].echo;
      keys_.type(lines_[next_].keys);
      ++next_;
    }
    return keys_.readKey();
  }
  StringWriter& out_;
  std::vector<Line> lines_;
  std::size_t next_ = 0;
  ScriptedKeyboard keys_;
};

TEST(TranscriptSink, OnATerminalThatEchoesTheAnswersTheyStandOnceAsInAPipesTranscript) {
  struct Case {
    const char* name;
    std::vector<EchoingTerminal::Line> lines;
    std::string shown;  // the terminal: the echoes and the transcript between them
  };
  const std::string hundred(100, 'x');
  // clang-format off
  const Case cases[] = {
      {"answered", {{"ali\n", "ali\r"}}, "? ali\nson\n"},
      {"empty", {{"\n", "\r"}}, "? \nson\n"},
      {"wrapped by the terminal", {{hundred + "\n", hundred + "\r"}}, "? " + hundred + "\nson\n"},
      {"refused and asked again", {{"a,b\n", "a,b\r"}, {"ali\n", "ali\r"}},
       "? a,b\n\nRedo from start\n? ali\nson\n"},
      // Ctrl-C: the terminal throws the line away and shows ^C.
      {"broken off", {{"al^C", "\x03"}}, "? al^C*Break*\n"},
      {"input ended in the line", {{"al", "al"}}, "? al\n"},
      {"input ended at once", {}, "? \n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    StringWriter out;
    EchoingTerminal terminal(out, c.lines);
    TranscriptSink sink(out, TranscriptSink::Options{.answersEchoed = true});
    HandoverKeyboard keyboard(terminal, sink);
    Console console(sink, keyboard);
    try {
      console.clearScreen();
      console.readLine("");
      console.printLine("son");
    } catch (const RunEnded&) {
    }
    sink.finish(console.screen());
    EXPECT_EQ(out.text, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace tilkicano

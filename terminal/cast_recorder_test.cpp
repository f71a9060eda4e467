// The recording: its lines exactly, its JSON strings, its times, a file that
// fails, and the questions marked where the screen shows them.
#include "terminal/cast_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/screen_sink_tee.h"
#include "terminal/terminal_renderer.h"
#include "testing/memory_terminal.h"

namespace tilkicano {
namespace {

// Stands in for the terminal: it joins the bytes passed on and counts the calls, so a test can
// also tell how many writes reached it.
struct StringWriter : ByteWriter {
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  std::string text;
  int writes = 0;
};

/// The file: its lines, and a room for so many of them, after which every
/// append fails.
struct MemoryFile : LineAppender {
  bool append(std::string_view line) override {
    // Counted before the room is checked, so a refused append counts as a call too.
    ++calls;
    if (lines.size() >= room) return false;
    lines.emplace_back(line);
    return true;
  }
  std::vector<std::string> lines;
  // May be lowered in mid-test; lines already held, the header among them, count towards it.
  std::size_t room = 1000000;
  int calls = 0;
};

/// A monotonic clock that reads what the test sets.
struct SetClock : ScriptedSource {
  long long monotonicMs() override { return ms; }
  // Not zero, so an event's time comes out right only when the start is subtracted from the
  // reading.
  long long ms = 5000;
};

struct Recording {
  // The recorder uses the other members while it is being built, since it writes the header at
  // once. Members are built in the order they are declared, so `recorder` has to stay last.
  explicit Recording(CastHeader header = {}) : recorder(out, file, clock, header) {}
  StringWriter out;
  MemoryFile file;
  SetClock clock;
  CastRecorder recorder;
};

// Gives no `rest`, so a character cut off at the end of the text comes out as U+FFFD instead of
// being held back.
std::string json(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

TEST(CastRecorder, WritesTheHeaderThenOneLinePerEventWithItsTime) {
  CastHeader header;
  header.timestamp = 1798202096;
  header.term = "xterm-256color";
  Recording r(header);
  r.clock.ms += 1234;
  r.recorder.write("ali\r\n");
  r.clock.ms += 1;
  r.recorder.resized(80, 25);  // the same size: nothing
  r.recorder.resized(40, 10);
  // 1234 + 1 + 998765 = 1000000 ms since the start, which must read 1000.000: plain seconds with
  // three decimals.
  r.clock.ms += 998765;
  r.recorder.mark("kaç yaşındasın?");
  const std::vector<std::string> expected = {
      "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798202096, \"title\": "
      "\"tilkicano\", \"env\": {\"TERM\": \"xterm-256color\"}}\n",
      "[1.234, \"o\", \"ali\\u000d\\u000a\"]\n",
      "[1.235, \"r\", \"40x10\"]\n",
      "[1000.000, \"m\", \"kaç yaşındasın?\"]\n",
  };
  EXPECT_EQ(r.file.lines, expected);
  EXPECT_EQ(r.out.text, "ali\r\n");
  // The resize and the marker go to the file alone; the terminal sees just the one write.
  EXPECT_EQ(r.out.writes, 1);
}

TEST(CastRecorder, TimesNeverGoBackAndAnEmptyTermLeavesTheEnvEmpty) {
  Recording r;
  EXPECT_EQ(r.file.lines[0],
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 0, \"title\": "
            "\"tilkicano\", \"env\": {}}\n");
  r.clock.ms += 50;
  r.recorder.write("a");
  // The clock now reads 10 ms after the start, yet the next event must repeat 0.050.
  r.clock.ms -= 40;
  r.recorder.write("b");
  r.recorder.write("");  // no event
  ASSERT_EQ(r.file.lines.size(), 3u);
  EXPECT_EQ(r.file.lines[1], "[0.050, \"o\", \"a\"]\n");
  EXPECT_EQ(r.file.lines[2], "[0.050, \"o\", \"b\"]\n");
}

TEST(CastRecorder, JsonStringsAreExact) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Literals are split after a hex escape where a hex digit follows, as "\x80c" would be read as
  // one escape. The text with a NUL needs its length, 7, or it would end there. Among the invalid
  // forms, E2 86 is a valid start and gives one U+FFFD, while in ED A0 80 the A0 cannot follow ED,
  // so each of the three bytes gives its own.
  const Case cases[] = {
      {"plain", "merhaba", "merhaba"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"controls and DEL", std::string("\x1b[2J\x00\x07\x7f", 7),
       "\\u001b[2J\\u0000\\u0007\\u007f"},
      {"valid UTF-8 as it is", "çğış ↨ € \xF0\x9F\x98\x80", "çğış ↨ € \xF0\x9F\x98\x80"},
      {"a byte no character starts with",
       "a\xFF"
       "b\x80"
       "c",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c"},
      {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a character broken off",
       "\xE2\x86"
       "x",
       "\xEF\xBF\xBDx"},
      {"a character cut off at the end", "x\xE2\x86", "x\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(json(c.text), c.expected) << c.name;
}

TEST(CastRecorder, ACharacterSplitBetweenTwoWritesStandsWholeInTheSecondEvent) {
  Recording r;
  // E2 86 are the first two of the three bytes of ↨ (E2 86 A8). The event holds just "a", and the
  // two bytes wait for the next write.
  r.recorder.write("a\xE2\x86");
  r.recorder.write(
      "\xA8"
      "b");
  EXPECT_EQ(r.out.text,
            "a\xE2\x86\xA8"
            "b");
  ASSERT_EQ(r.file.lines.size(), 3u);
  EXPECT_EQ(r.file.lines[1], "[0.000, \"o\", \"a\"]\n");
  EXPECT_EQ(r.file.lines[2], "[0.000, \"o\", \"↨b\"]\n");
}

TEST(CastRecorder, ALongWriteBecomesSeveralEventsOfTheSameTime) {
  Recording r;
  // 2 * 16384 + 10 bytes make events of 16384, 16384 and 10 bytes, so with the header the file has
  // four lines.
  const std::string text(2 * CastRecorder::kChunk + 10, 'x');
  r.clock.ms += 7;
  r.recorder.write(text);
  ASSERT_EQ(r.file.lines.size(), 4u);
  std::string joined;
  for (std::size_t i = 1; i < 4; ++i) {
    const std::string& line = r.file.lines[i];
    ASSERT_TRUE(line.starts_with("[0.007, \"o\", \"")) << i;
    // The prefix checked above is 14 characters long and the line ends with 3 more: the quote, the
    // bracket and the line feed. The text is all 'x', so nothing in between is escaped.
    joined += line.substr(14, line.size() - 14 - 3);
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(r.out.text, text);
}

TEST(CastRecorder, AFailedFileStopsTheRecordingButNotTheOutput) {
  Recording r;
  r.file.room = 2;  // the header and one event
  r.recorder.write("a");
  EXPECT_FALSE(r.recorder.stopped());
  r.recorder.write("b");
  EXPECT_TRUE(r.recorder.stopped());
  r.recorder.write("c");
  r.recorder.mark("x");
  r.recorder.resized(1, 1);
  // The three are the header, "a" and the refused "b".
  EXPECT_EQ(r.file.calls, 3);  // nothing is tried after the failure
  EXPECT_EQ(r.file.lines.size(), 2u);
  EXPECT_EQ(r.out.text, "abc");
}

/// A console drawn by the renderer through the recorder, its questions
/// marked.
struct MarkedRun {
  // The renderer goes into the tee ahead of the marks, so that a question's bytes are recorded
  // before its marker. The members refer to one another, so their declaration order below matters
  // as well.
  explicit MarkedRun(std::string_view keys)
      : recorder(terminal, file, clock, CastHeader{}),
        renderer(recorder, 80, 25),
        marks(recorder),
        tee(renderer, marks),
        keyboard(keys),
        console(tee, keyboard, 80, 25) {}
  StringWriter terminal;
  MemoryFile file;
  SetClock clock;
  CastRecorder recorder;
  TerminalRenderer renderer;
  QuestionMarks marks;
  ScreenSinkTee tee;
  ScriptedKeyboard keyboard;
  Console console;
};

TEST(QuestionMarks, EachQuestionIsMarkedAfterTheBytesThatShowItAndTheEndToo) {
  // One answer for each of the two readLine calls, each ended by Enter.
  MarkedRun run("ali\r4\r");
  run.console.clearScreen();
  run.console.printLine("senin adın ne güzelim"_cp);
  run.console.readLine("");
  run.console.print("yaşın kaç"_cp);
  run.console.readLine("");
  run.marks.ended();
  std::vector<std::string> marks;
  std::string shownAtFirst;  // the output events before the first marker
  for (std::size_t i = 1; i < run.file.lines.size(); ++i) {
    const std::string& line = run.file.lines[i];
    // Runs before the check below, so the first marker's own line is already left out of
    // `shownAtFirst`.
    if (line.find("\"m\"") != std::string::npos) marks.push_back(line);
    if (marks.empty()) shownAtFirst += line;
  }
  // The first question ended its line, so the prompt's "?" stands alone on the next row and the
  // label comes from the row above, without it. The second was printed without a line end, so the
  // "?" follows it on the same row and belongs to the label.
  const std::vector<std::string> expected = {
      "[0.000, \"m\", \"senin adın ne güzelim\"]\n",
      "[0.000, \"m\", \"yaşın kaç?\"]\n",
      "[0.000, \"m\", \"Son\"]\n",
  };
  EXPECT_EQ(marks, expected);
  // Before the first marker the prompt is out, and no key is echoed yet.
  EXPECT_NE(shownAtFirst.find("?"), std::string::npos);
  EXPECT_EQ(shownAtFirst.find("ali"), std::string::npos);
}

TEST(QuestionMarks, ALabelHoldsTheFirstWordsAndNoCutCharacter) {
  struct Case {
    const char* name;
    std::string row;
    std::string expected;
  };
  // In the last case ğ takes two bytes: 46 + 1 blank + 2 = 49, over the limit of 48, so the second
  // word is left out whole and the blank before it too.
  const Case cases[] = {
      {"few words", "kaç yaşındasın?", "kaç yaşındasın?"},
      {"six words at most", "bir iki üç dört beş altı yedi sekiz?", "bir iki üç dört beş altı"},
      {"blanks run together", "  a    b  ?", "a b ?"},
      {"bytes at most, a character whole", std::string(46, 'x') + " ğğ", std::string(46, 'x')},
  };
  for (const Case& c : cases) {
    Screen screen(80, 25);
    screen.putText(toCp857(c.row));
    screen.lineEnd();
    // Leaves the cursor on a row with nothing but the prompt, so every case here reads its label
    // from the row above.
    screen.putText("? ");
    EXPECT_EQ(QuestionMarks::label(screen), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tilkicano

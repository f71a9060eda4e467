// The reader of recordings: one line of each kind, the declared way with
// lines that are not the format's, and what the recorder writes read back.
#include "terminal/cast_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/cast_recorder.h"
#include "testing/memory_terminal.h"

namespace tilkicano {
namespace {

using Kind = CastEvent::Kind;

// The raw literals hand the escapes to the parser undecoded, as they stand in a recording. The
// case with a raw control byte is an ordinary literal instead, so that its \n is a real line feed
// inside the string.
TEST(CastReader, OneLineOfEachKind) {
  struct Case {
    std::string line;
    Kind kind;
    int width, height;
    std::string text;
  };
  const Case cases[] = {
      {R"({"version": 2, "width": 80, "height": 25, "timestamp": 1798800000, "env": {"TERM": "xterm"}})",
       Kind::Header, 80, 25, ""},
      {R"({"width":100,"height":30,"version":2,"title":"\"width\": 7"})", Kind::Header, 100, 30,
       "\"width\": 7"},
      {R"({"version": 2, "width": 80, "height": 25, "extra": [1, {"a": null}]})", Kind::Header, 80,
       25, ""},
      {R"({"version": 1, "width": 80, "height": 25})", Kind::Broken, 0, 0, ""},
      {R"({"version": 2, "width": 80})", Kind::Broken, 0, 0, ""},
      {R"({"version": 2, "width": 80.5, "height": 25})", Kind::Broken, 0, 0, ""},
      {R"({"version": 2, "width": 80, "height": 25} x)", Kind::Broken, 0, 0, ""},
      {R"([0.25, "o", "merhaba\r\n"])", Kind::Output, 0, 0, "merhaba\r\n"},
      {R"([1, "o", "\u001b[2J\u001b[H"])", Kind::Output, 0, 0, "\x1b[2J\x1b[H"},
      {R"([1.5e1, "o", "g\u00fczelim \u015f\\\"\/\t"])", Kind::Output, 0, 0, "güzelim ş\\\"/\t"},
      {R"([2, "o", "ğüşıöç ĞÜŞİÖÇ"])", Kind::Output, 0, 0, "ğüşıöç ĞÜŞİÖÇ"},
      {R"([2, "o", "\ud83e\udd8a"])", Kind::Output, 0, 0, "\xf0\x9f\xa6\x8a"},  // a pair
      {R"([2, "o", "x", 7, {"more": true}])", Kind::Output, 0, 0, "x"},         // an extra field
      {R"([2, "o", "\ud83e"])", Kind::Broken, 0, 0, ""},                        // half a pair
      {R"([2, "o", "\udd8a"])", Kind::Broken, 0, 0, ""},
      {R"([2, "o", "a\qb"])", Kind::Broken, 0, 0, ""},
      {"[2, \"o\", \"a\nb\"]", Kind::Broken, 0, 0, ""},  // a raw control byte
      {R"([3, "r", "100x30"])", Kind::Resize, 100, 30, ""},
      {R"([3, "r", "100"])", Kind::Broken, 0, 0, ""},
      {R"([3, "r", "0x30"])", Kind::Broken, 0, 0, ""},
      {R"([3, "r", "80x25x2"])", Kind::Broken, 0, 0, ""},
      {R"([4, "m", "a marker"])", Kind::Marker, 0, 0, "a marker"},
      {R"([4, "i", "q"])", Kind::Other, 0, 0, ""},
      {R"([-1, "o", "x"])", Kind::Broken, 0, 0, ""},
      {R"([1, "o", "x"] junk)", Kind::Broken, 0, 0, ""},
      {R"([1, "o", "x")", Kind::Broken, 0, 0, ""},
      {R"([1, "o"])", Kind::Broken, 0, 0, ""},
      {R"([1, "o", 5])", Kind::Broken, 0, 0, ""},
      {"not json", Kind::Broken, 0, 0, ""},
      {"", Kind::Broken, 0, 0, ""},
  };
  // Broken cases expect zero sizes and no text as well: the header without a height has had its
  // width of 80 read by then, and must still not show it.
  for (const Case& c : cases) {
    const CastEvent event = parseCastLine(c.line);
    EXPECT_EQ(event.kind, c.kind) << c.line;
    EXPECT_EQ(event.width, c.width) << c.line;
    EXPECT_EQ(event.height, c.height) << c.line;
    EXPECT_EQ(event.text, c.text) << c.line;
  }
}

TEST(CastReader, WholeLinesOnlyAndABoundOnTheirLength) {
  CastReader reader;
  EXPECT_TRUE(reader.feed("{\"version\": 2, \"width\": 80, \"hei").empty());
  EXPECT_EQ(reader.pending(), 32u);
  // Ends the header begun in the first call, then brings an empty line, one of blanks and a
  // carriage return, and 13 bytes of an event without its line end.
  auto events = reader.feed("ght\": 25}\n\n  \r\n[1, \"o\", \"a\"]");
  ASSERT_EQ(events.size(), 1u);  // blank lines are no event
  EXPECT_EQ(events[0].kind, Kind::Header);
  EXPECT_EQ(reader.pending(), 13u);  // the cut last line waits for its line end

  // A line that never ends is held only up to the bound, and read as one
  // Broken event when it does end; the next line is read as ever.
  CastReader endless;
  const std::string piece(4096, 'x');
  // 32 pieces make exactly kMaxLine, 131072 bytes, and are still held; the 33rd goes over and
  // empties the buffer. The remaining ones check that it does not fill again.
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(endless.feed(piece).empty());
    EXPECT_LE(endless.pending(), CastReader::kMaxLine);
  }
  events = endless.feed("\n[1, \"o\", \"b\"]\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::Broken);
  EXPECT_EQ(events[1].kind, Kind::Output);
  EXPECT_EQ(events[1].text, "b");
}

struct MemoryFile : LineAppender {
  // Returns true each time, because the recorder stops recording for good after the first append
  // that fails.
  bool append(std::string_view line) override {
    text.append(line);
    return true;
  }
  std::string text;
};
struct Discard : ByteWriter {
  void write(std::string_view) override {}
};
// A clock moved by hand. It starts at 1000, not 0, so the times read back also show that the
// recorder counts from its own start.
struct SetClock : ScriptedSource {
  long long monotonicMs() override { return ms; }
  long long ms = 1000;
};

TEST(CastReader, ReadsBackWhatTheRecorderWrites) {
  // Output of every kind of byte (controls, Turkish letters, a character cut
  // between two writes, a write longer than one event), resizes and markers.
  const std::string cut = "ş";
  // The third write ends in the first byte of the cut letter. The recorder holds that byte back
  // and puts it before the next write's bytes, so the letter reaches the file whole, in the later
  // event.
  const std::vector<std::string> writes = {
      "\x1b[0;37;40m\x1b]12;rgb:aa/aa/aa\x1b\\\x1b[2J", "Merhaba \"dostum\" \\ \t\x01\x7f\r\n",
      "ğüşıöç ĞÜŞİÖÇ" + cut.substr(0, 1), cut.substr(1) + "!", std::string(40000, 'y')};
  Discard screen;
  MemoryFile file;
  SetClock clock;
  CastHeader header;
  header.width = 100;
  header.height = 30;
  header.timestamp = 1798800000;
  header.title = "tilkicano \"x\"";
  header.term = "xterm-256color";
  CastRecorder recorder(screen, file, clock, header);
  // Five steps of 250 ms put the resize and the first marker at 1.25 s; the 1000 ms further down
  // puts the last marker at 2.25 s.
  for (const std::string& bytes : writes) {
    clock.ms += 250;
    recorder.write(bytes);
  }
  // The size has to differ from the header's 100x30, as the recorder writes no event for an
  // unchanged one.
  recorder.resized(60, 20);
  recorder.mark("Adın ne?");
  clock.ms += 1000;
  recorder.write("son");
  recorder.mark("Son");

  // Whole, and a byte at a time.
  for (std::size_t piece : {file.text.size(), std::size_t{1}, std::size_t{997}}) {
    CastReader reader;
    std::vector<CastEvent> events;
    for (std::size_t at = 0; at < file.text.size(); at += piece)
      for (CastEvent& event : reader.feed(std::string_view(file.text).substr(at, piece)))
        events.push_back(std::move(event));
    // The recorder ends every line it writes, so nothing may be left waiting, whatever the piece
    // size.
    EXPECT_EQ(reader.pending(), 0u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, Kind::Header);
    EXPECT_EQ(events[0].width, 100);
    EXPECT_EQ(events[0].height, 30);
    EXPECT_EQ(events[0].timestamp, 1798800000);
    EXPECT_EQ(events[0].text, header.title);
    EXPECT_EQ(events[0].term, header.term);
    std::string output;
    std::vector<std::string> rest;
    double last = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
      const CastEvent& event = events[i];
      EXPECT_GE(event.seconds, last);
      last = event.seconds;
      if (event.kind == Kind::Output) {
        // Joined before comparing, since events do not match writes one to one: the long write is
        // split over several, and the cut letter moves to the next.
        output += event.text;
      } else if (event.kind == Kind::Resize) {
        rest.push_back("r " + std::to_string(event.width) + "x" + std::to_string(event.height));
      } else if (event.kind == Kind::Marker) {
        rest.push_back("m " + event.text + " at " + std::to_string(event.seconds));
      } else {
        // A second header, an Other or a Broken event would mean that the recorder wrote a line
        // its own reader does not take as meant.
        ADD_FAILURE() << "an event of kind " << static_cast<int>(event.kind);
      }
    }
    std::string written;
    for (const std::string& bytes : writes) written += bytes;
    EXPECT_EQ(output, written + "son") << piece;
    // Checks order as well as content. std::to_string prints six decimals, and 1.25 and 2.25 are
    // exact in binary, so comparing the text is reliable.
    EXPECT_EQ(rest,
              (std::vector<std::string>{"r 60x20", "m Adın ne? at 1.250000", "m Son at 2.250000"}))
        << piece;
  }
}

}  // namespace
}  // namespace tilkicano

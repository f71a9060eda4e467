// The recordings' and the watchers' decisions: the settings, the names, the
// reader of a growing recording, what a watcher's terminal gets of it, the
// list of live conversations and its keys.
#include "platform/door/watch_plan.h"

#include <gtest/gtest.h>

namespace tilkicano::door {
namespace {

TEST(WatchPlan, RecordSettingsTakeOnlyWellFormedValues) {
  struct Case {
    std::vector<std::string> environment;
    std::string folder;
    unsigned long long bytes;
    long watchers;
    std::string bad;
  };
  const Case cases[] = {
      {{"TERM=xterm"}, "", 2ull << 20, 20, ""},  // off by default
      {{"TILKICANO_DOOR_RECORD=/rec"}, "/rec", 2ull << 20, 20, ""},
      {{"TILKICANO_DOOR_RECORD="}, "", 2ull << 20, 20, ""},
      {{"TILKICANO_DOOR_RECORD=/var/rec-1", "TILKICANO_DOOR_RECORD_BYTES=65536",
        "TILKICANO_DOOR_WATCH_MAX=3"},
       "/var/rec-1",
       65536,
       3,
       ""},
      {{"TILKICANO_DOOR_RECORD=rec"}, "", 2ull << 20, 20, "TILKICANO_DOOR_RECORD=rec"},
      {{"TILKICANO_DOOR_RECORD=/rec/../etc"},
       "",
       2ull << 20,
       20,
       "TILKICANO_DOOR_RECORD=/rec/../etc"},
      {{"TILKICANO_DOOR_RECORD=/rec/"}, "", 2ull << 20, 20, "TILKICANO_DOOR_RECORD=/rec/"},
      {{"TILKICANO_DOOR_RECORD=/a b"}, "", 2ull << 20, 20, "TILKICANO_DOOR_RECORD=/a b"},
      {{"TILKICANO_DOOR_RECORD_BYTES=100"},
       "",
       2ull << 20,
       20,
       "TILKICANO_DOOR_RECORD_BYTES=100"},  // below a page
      {{"TILKICANO_DOOR_RECORD_BYTES=1e6"}, "", 2ull << 20, 20, "TILKICANO_DOOR_RECORD_BYTES=1e6"},
      {{"TILKICANO_DOOR_WATCH_MAX=0"}, "", 2ull << 20, 20, "TILKICANO_DOOR_WATCH_MAX=0"},
      {{"TILKICANO_DOOR_WATCH_MAX=-1"}, "", 2ull << 20, 20, "TILKICANO_DOOR_WATCH_MAX=-1"},
  };
  for (const Case& c : cases) {
    const RecordSettings settings = recordSettings(c.environment);
    const std::string name = c.environment.front();
    EXPECT_EQ(settings.folder, c.folder) << name;
    EXPECT_EQ(settings.fileBytes, c.bytes) << name;
    EXPECT_EQ(settings.maxWatchers, c.watchers) << name;
    EXPECT_EQ(settings.bad, c.bad) << name;
  }
}

TEST(WatchPlan, NamesAndPlaces) {
  const std::uint8_t random[16] = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0xab, 0xcd,
                                   0xef, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde};
  const std::string name = recordingName(random);
  EXPECT_EQ(name, "00017f80ff10abcdef123456789abcde");
  EXPECT_TRUE(isRecordingName(name));
  for (std::string_view other :
       {"", "00017f80ff10abcdef123456789abcd", "../../etc/passwd",
        "00017F80FF10ABCDEF123456789ABCDE", "00017f80ff10abcdef123456789abcde0"})
    EXPECT_FALSE(isRecordingName(other)) << other;

  const std::string connection = "10.0.0.1 40000 10.0.0.2 2222";
  EXPECT_EQ(watcherPlaceName(connection, 3), "tilkicano-watch:2222:3");
  EXPECT_EQ(watcherPlaceName("junk", 3), "tilkicano-watch:-:3");
  EXPECT_EQ(watchingMarkName(connection, name, 0), "tilkicano-watching:2222:" + name + ":0");
  // An abstract socket's name has room for 107 bytes.
  EXPECT_LT(watchingMarkName("a b c 65535", name, 99999).size(), 107u);
}

TEST(WatchPlan, CastLines) {
  using Kind = CastEvent::Kind;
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
       ""},
      {R"({"version": 1, "width": 80, "height": 25})", Kind::Broken, 0, 0, ""},
      {R"({"version": 2, "width": 80})", Kind::Broken, 0, 0, ""},
      {R"({"version": 2, "width": 80.5, "height": 25})", Kind::Broken, 0, 0, ""},
      {R"([0.25, "o", "merhaba\r\n"])", Kind::Output, 0, 0, "merhaba\r\n"},
      {R"([1, "o", "\u001b[2J\u001b[H"])", Kind::Output, 0, 0, "\x1b[2J\x1b[H"},
      {R"([1.5e1, "o", "g\u00fczelim \u015f\\\"\/\t"])", Kind::Output, 0, 0, "güzelim ş\\\"/\t"},
      {R"([2, "o", "ğüşıöç ĞÜŞİÖÇ"])", Kind::Output, 0, 0, "ğüşıöç ĞÜŞİÖÇ"},
      {R"([2, "o", "\ud83e\udd8a"])", Kind::Output, 0, 0, "\xf0\x9f\xa6\x8a"},  // a pair
      {R"([2, "o", "\ud83e"])", Kind::Broken, 0, 0, ""},                        // half a pair
      {R"([2, "o", "\udd8a"])", Kind::Broken, 0, 0, ""},
      {R"([2, "o", "a\qb"])", Kind::Broken, 0, 0, ""},
      {"[2, \"o\", \"a\nb\"]", Kind::Broken, 0, 0, ""},  // a raw control byte
      {R"([3, "r", "100x30"])", Kind::Resize, 100, 30, ""},
      {R"([3, "r", "100"])", Kind::Broken, 0, 0, ""},
      {R"([3, "r", "0x30"])", Kind::Broken, 0, 0, ""},
      {R"([4, "m", "a marker"])", Kind::Other, 0, 0, ""},
      {R"([4, "i", "q"])", Kind::Other, 0, 0, ""},
      {R"([-1, "o", "x"])", Kind::Broken, 0, 0, ""},
      {R"([1, "o", "x"] junk)", Kind::Broken, 0, 0, ""},
      {R"([1, "o", "x")", Kind::Broken, 0, 0, ""},
      {R"([1, "o"])", Kind::Broken, 0, 0, ""},
      {"", Kind::Broken, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const CastEvent event = parseCastLine(c.line);
    EXPECT_EQ(event.kind, c.kind) << c.line;
    EXPECT_EQ(event.width, c.width) << c.line;
    EXPECT_EQ(event.height, c.height) << c.line;
    EXPECT_EQ(event.text, c.text) << c.line;
  }
}

constexpr std::string_view kCast =
    "{\"version\": 2, \"width\": 80, \"height\": 25}\n"
    "[0.1, \"o\", \"\\u001b[2Jmerhaba\\r\\n\"]\n"
    "\n"
    "[0.2, \"m\", \"soru\"]\n"
    "[0.3, \"r\", \"60x20\"]\n"
    "[0.4, \"o\", \"g\\u00fczelim\"]\n";

TEST(WatchPlan, AFollowerGivesTheSameBytesHoweverTheRecordingArrives) {
  // Whole, a byte at a time, and in pieces that cut lines, escapes and letters.
  for (size_t piece : {kCast.size(), size_t{1}, size_t{7}, size_t{40}}) {
    Follower follower;
    std::string out;
    std::vector<std::pair<int, int>> sizes;
    for (size_t at = 0; at < kCast.size(); at += piece) {
      out += follower.take(kCast.substr(at, piece));
      if (follower.sized() &&
          (sizes.empty() || sizes.back() != std::pair(follower.width(), follower.height())))
        sizes.emplace_back(follower.width(), follower.height());
    }
    EXPECT_EQ(out, "\x1b[2Jmerhaba\r\ngüzelim") << piece;
    if (piece == 1) {
      EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{80, 25}, {60, 20}}));
    }
    EXPECT_EQ(sizes.back(), std::pair(60, 20)) << piece;
    EXPECT_FALSE(follower.broken()) << piece;
  }
}

TEST(WatchPlan, AFollowerWaitsForLineEndsAndStopsAtABrokenRecording) {
  CastReader reader;
  EXPECT_TRUE(reader.feed("{\"version\": 2, \"width\": 80, \"hei").empty());
  EXPECT_EQ(reader.pending(), 32u);
  const auto events = reader.feed("ght\": 25}\n[1, \"o\", \"a\"]");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, CastEvent::Kind::Header);
  EXPECT_EQ(reader.pending(), 13u);  // the event waits for its line end

  struct Case {
    std::string cast;
    std::string out;
  };
  const Case cases[] = {
      {"[1, \"o\", \"a\"]\n", ""},  // no header first
      {"{\"version\": 2, \"width\": 80, \"height\": 25}\n[1, \"o\", \"a\"]\nnot json\n[2, \"o\", "
       "\"b\"]\n",
       "a"},
      {"{\"version\": 2, \"width\": 80, \"height\": 25}\n{\"version\": 2, \"width\": 80, "
       "\"height\": 25}\n[1, \"o\", \"a\"]\n",
       ""},  // a second header
  };
  for (const Case& c : cases) {
    Follower follower;
    EXPECT_EQ(follower.take(c.cast), c.out) << c.cast;
    EXPECT_TRUE(follower.broken()) << c.cast;
    EXPECT_EQ(follower.take("[3, \"o\", \"c\"]\n"), "") << c.cast;
  }
}

TEST(WatchPlan, SizeNoteOnlyForASmallerTerminal) {
  EXPECT_EQ(sizeNote(80, 25, 80, 25), "");
  EXPECT_EQ(sizeNote(80, 25, 120, 40), "");
  for (auto [width, height] : {std::pair(79, 25), std::pair(80, 24), std::pair(40, 10)}) {
    const std::string note = sizeNote(80, 25, width, height);
    EXPECT_NE(note.find("80x25"), std::string::npos) << note;
    EXPECT_NE(note.find(std::to_string(width) + "x" + std::to_string(height)), std::string::npos);
  }
}

TEST(WatchPlan, TheListShowsEachConversationInARow) {
  EXPECT_EQ(clockText(0), "0:00");
  EXPECT_EQ(clockText(75), "1:15");
  EXPECT_EQ(clockText(3723), "1:02:03");
  EXPECT_EQ(clockText(-5), "0:00");

  const std::string empty = listScreen({}, "");
  EXPECT_NE(empty.find("Nobody is talking now."), std::string::npos);
  EXPECT_TRUE(empty.ends_with("> "));

  const std::string screen = listScreen({{3, 75, 5, 0, "a"}, {12, 3723, 0, 20, "b"}}, "12");
  EXPECT_NE(screen.find("    3          1:15        0:05                 0\r\n"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("   12       1:02:03        0:00                20\r\n"), std::string::npos)
      << screen;
  EXPECT_TRUE(screen.ends_with("> 12"));
  for (size_t start = 0, end; (end = screen.find("\r\n", start)) != screen.npos; start = end + 2)
    EXPECT_LE(end - start, 80u) << screen.substr(start, end - start);  // no row wider than 80
}

TEST(WatchPlan, ListKeys) {
  using Result = ListKeys::Result;
  struct Case {
    std::string keys;
    std::vector<Result> results;
    long chosen;
  };
  const Case cases[] = {
      {"12\r", {Result::Redraw, Result::Redraw, Result::Choose}, 12},
      {"12\x7f"
       "3\n",
       {Result::Redraw, Result::Redraw, Result::Redraw, Result::Redraw, Result::Choose},
       13},
      {"\r", {Result::Redraw}, 0},
      {"\x7f", {Result::Nothing}, 0},
      {"x\x1b[A", {Result::Nothing, Result::Nothing, Result::Nothing, Result::Nothing}, 0},
      {"1234567\r",
       {Result::Redraw, Result::Redraw, Result::Redraw, Result::Redraw, Result::Redraw,
        Result::Redraw, Result::Nothing, Result::Choose},
       123456},
      {"q", {Result::Quit}, 0},
      {"\x03", {Result::Quit}, 0},
  };
  for (const Case& c : cases) {
    ListKeys keys;
    std::vector<Result> results;
    for (char byte : c.keys) results.push_back(keys.key(byte));
    EXPECT_EQ(results, c.results) << c.keys;
    EXPECT_EQ(keys.chosen(), c.chosen) << c.keys;
    EXPECT_EQ(keys.typed(), "") << c.keys;
  }
  for (char byte : std::string("qQ")) EXPECT_TRUE(backToList(byte));
  for (char byte : std::string("\x03\x1b\r 1x")) EXPECT_FALSE(backToList(byte));
}

}  // namespace
}  // namespace tilkicano::door

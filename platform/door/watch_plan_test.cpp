// The recordings' and the watchers' decisions: the settings, the names, the
// watchers' places, what a watcher's terminal gets of a growing recording,
// the follow step by step, the list of live conversations, its keys and the
// lines a watcher reads.
#include "platform/door/watch_plan.h"

#include <gtest/gtest.h>

namespace tilkicano::door {
namespace {

// A wrong value leaves its own field at the default and puts the whole NAME=VALUE entry into
// `bad`, which the watch shell prints before it exits. An empty TILKICANO_DOOR_RECORD is no error:
// it means the same as an absent one.
TEST(WatchPlan, RecordSettingsTakeOnlyWellFormedValues) {
  struct Case {
    std::vector<std::string> environment;
    std::string folder;
    unsigned long long bytes;
    long watchers;
    std::string bad;
  };
  // The folder rows refuse a relative path, a `..` part, a trailing slash and a space. The number
  // rows refuse exponents, negatives and zero: "1e6" is not read as 1 and then cut short.
  const Case cases[] = {
      {{"TERM=xterm"}, "", 2ull << 20, 20, ""},  // off by default
      {{"TILKICANO_DOOR_RECORD=/rec"}, "/rec", 2ull << 20, 20, ""},
      {{"TILKICANO_DOOR_RECORD="}, "", 2ull << 20, 20, ""},
      {{"TILKICANO_DOOR_RECORD=/var/rec-1", "TILKICANO_DOOR_RECORD_BYTES=65536",
        "TILKICANO_DOOR_WATCH_MAX=3", "TILKICANO_DOOR_WATCH_PER_ADDRESS=2"},
       "/var/rec-1",
       65536,
       3,
       ""},
      {{"TILKICANO_DOOR_WATCH_PER_ADDRESS=0"},
       "",
       2ull << 20,
       20,
       "TILKICANO_DOOR_WATCH_PER_ADDRESS=0"},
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
    // Only the first entry labels a failure, so the row with four settings reports under its
    // folder.
    const std::string name = c.environment.front();
    EXPECT_EQ(settings.folder, c.folder) << name;
    EXPECT_EQ(settings.fileBytes, c.bytes) << name;
    EXPECT_EQ(settings.maxWatchers, c.watchers) << name;
    EXPECT_EQ(settings.bad, c.bad) << name;
  }
}

TEST(WatchPlan, NamesAndPlaces) {
  // The bytes cover what hex printing tends to get wrong: 0x00 and 0x01 need their leading zero,
  // and 0x80 and above would be negative in a signed char.
  const std::uint8_t random[16] = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0xab, 0xcd,
                                   0xef, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde};
  const std::string name = recordingName(random);
  EXPECT_EQ(name, "008ea17464ca076c5e55343b14540b8e");
  EXPECT_TRUE(isRecordingName(name));
  // Each of these breaks a rule: empty, 31 digits, a path, upper case, 33 digits. The watch shell
  // appends ".live" and ".cast" to names that pass this check and opens the result, so a path must
  // not get through.
  for (std::string_view other :
       {"", "008ea17464ca076c5e55343b14540b8", "../../etc/passwd",
        "00017F80FF10ABCDEF123456789ABCDE", "008ea17464ca076c5e55343b14540b8e0"})
    EXPECT_FALSE(isRecordingName(other)) << other;

  EXPECT_EQ(shortName(name), "00017f80");
  EXPECT_EQ(watchingLogLine("10.0.0.1 port 40000", name),
            "watch, 10.0.0.1 port 40000 follows 00017f80");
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
      // There is no size until the header line is complete, and a size is noted only when it
      // differs from the last, so the list holds the changes and not one entry a piece.
      if (follower.sized() &&
          (sizes.empty() || sizes.back() != std::pair(follower.width(), follower.height())))
        sizes.emplace_back(follower.width(), follower.height());
    }
    EXPECT_EQ(out, "\x1b[2Jmerhaba\r\ngüzelim") << piece;
    // Only byte by byte is every size sure to be seen between two calls. With the whole recording
    // in one piece, a single take() passes both the header's 80x25 and the later 60x20, and only
    // the last can be read afterwards.
    if (piece == 1) {
      EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{80, 25}, {60, 20}}));
    }
    EXPECT_EQ(sizes.back(), std::pair(60, 20)) << piece;
    EXPECT_FALSE(follower.broken()) << piece;
  }
}

TEST(WatchPlan, AFollowerSkipsWhatIsNotTheFormatAndFiltersTheOutput) {
  struct Case {
    std::string cast;
    std::string out;
    bool broken;
  };
  const std::string header = "{\"version\": 2, \"width\": 80, \"height\": 25}\n";
  // An event with a fourth element still counts, while a last line without its newline is held
  // back. In the last row a hyperlink sequence is cut between two events: the backslash that opens
  // the second event ends it, so the filter must keep its state from event to event. The lone
  // U+009B after the x is dropped and "6n" stays as plain text.
  const Case cases[] = {
      {"[1, \"o\", \"a\"]\n" + header, "", true},  // no header first
      {header + "[1, \"o\", \"a\"]\nnot json\n[2, \"o\", \"b\", 9]\n", "ab", false},
      {header + header + "[1, \"o\", \"a\"]\n[1, \"o\", \"c\"", "a", false},  // cut last line
      // Sequences no renderer writes, in a recording someone else wrote.
      {header + "[1, \"o\", \"a\\u001b]52;c;aGk=\\u0007\\u001b]0;x\\u001b\\\\b\"]\n", "ab", false},
      {header + "[1, \"o\", \"\\u001bP$qm\\u001b\\\\\\u001b[21t\\u001b[?2004h\\u001b[6 q\"]\n", "",
       false},
      {header + "[1, \"o\", \"\\u001b]8;;http://x/\\u001b\"]\n[2, \"o\", \"\\\\x\\u009b6n\"]\n",
       "x6n", false},
  };
  for (const Case& c : cases) {
    Follower follower;
    EXPECT_EQ(follower.take(c.cast), c.out) << c.cast;
    EXPECT_EQ(follower.broken(), c.broken) << c.cast;
    // Broken is final: a well-formed event that comes later must not bring output back.
    if (c.broken) {
      EXPECT_EQ(follower.take("[3, \"o\", \"c\"]\n"), "") << c.cast;
    }
  }
}

TEST(WatchPlan, TheWatchersPlacesAndTheirCaps) {
  using Holders = std::vector<std::optional<std::string>>;
  // `places` gives the holders from place 0 on. An entry of nullopt is a free place between held
  // ones, and `index` is -1 whenever nobody is admitted.
  struct Case {
    long max, perAddress;
    Holders places;  // what the places hold; places past these are free
    Admission admission;
    long index;
  };
  const std::string me = "10.0.0.1", other = "10.0.0.2";
  const std::string free;
  const Case cases[] = {
      {2, 3, {}, Admission::Admit, 0},
      {2, 3, {other}, Admission::Admit, 1},
      {2, 3, {other, other}, Admission::Full, -1},  // the third of two is refused
      {2, 3, {me, me}, Admission::Full, -1},        // full before the address's share
      {20, 2, {me, me + "\nabc", other}, Admission::AddressFull, -1},
      {20, 3, {me, me + "\nabc", me}, Admission::AddressFull, -1},
      {20, 3, {me, other, me}, Admission::Admit, 3},
      {20, 1, {me + "0"}, Admission::Admit, 1},  // another address that begins alike
      {3, 3, {other, std::nullopt, other}, Admission::Admit, 1},
  };
  for (const Case& c : cases) {
    RecordSettings settings;
    settings.maxWatchers = c.max;
    settings.perAddressWatchers = c.perAddress;
    std::vector<long> looked;
    // The watch shell's own callback locks each free place as it is looked at and keeps the first
    // one. The index returned must therefore be the first free one, or the lock held and the place
    // logged would differ.
    const WatcherAdmission got =
        admitWatcher(settings, me, [&](long index) -> std::optional<std::string> {
          looked.push_back(index);
          if (index < static_cast<long>(c.places.size()))
            return c.places[static_cast<size_t>(index)];
          return std::nullopt;
        });
    EXPECT_EQ(got.admission, c.admission) << c.max << " " << c.places.size();
    EXPECT_EQ(got.index, c.index) << c.max << " " << c.places.size();
    // The look goes on past the first free place, because holders of the same address may sit
    // further along. In the last row place 1 is free and taken, yet all 3 are looked at.
    EXPECT_EQ(looked.size(), static_cast<size_t>(c.max));  // each place once, no more
  }
  EXPECT_EQ(watcherPlaceFile(0), "watcher-0");
  EXPECT_EQ(watcherHolder(me, ""), me);
  const std::string name = "008ea17464ca076c5e55343b14540b8e";
  // Two of the four holders count. The third follows nothing, and the last differs from `name` in
  // its final digit only, so the full name has to be compared: the 8-digit short names are equal.
  EXPECT_EQ(watchersOf({watcherHolder(me, name), watcherHolder(other, name), me,
                        watcherHolder(me, "008ea17464ca076c5e55343b14540b8f")},
                       name),
            2);
}

// The follow, step by step: each row a watcher's terminal size and the
// steps (the time, and what the shell saw), then how it ends and what the
// terminal got.
TEST(WatchPlan, TheFollowStepByStep) {
  using End = FollowStep::End;
  // `lives` and `gone` come last with defaults, so a row spells them out only when the
  // conversation ends or the watcher hangs up.
  struct Seen {
    double at;
    bool open;
    std::string cast, keys;
    bool lives = true, gone = false;
  };
  // `shows` lists its parts separated by '|'. They must appear in that order, with anything
  // between them.
  struct Case {
    std::string what;
    int width, height;
    std::vector<Seen> steps;
    End end;            // after the last step
    std::string shows;  // what the writes hold, in order ("" for nothing asked)
    std::string never = "\x1b]52";
  };
  const std::string header = "{\"version\": 2, \"width\": 80, \"height\": 25}\n";
  const std::string out = "[1, \"o\", \"merhaba\"]\n";
  const std::string ended(endedLine());
  // At the start limit of 5 s the ended line appears and the follow waits for a key: nothing ends
  // at 4.9, the line comes at 5, and the key at 6 goes back. An unfinished first line waits for
  // the same limit, but "junk\n" is complete and is refused at once. Output that arrives under the
  // size note is kept until a key is pressed. Bytes read in the step that finds the conversation
  // over are still shown, ahead of the ended line.
  const Case cases[] = {
      {"q while following ends the watch",
       80,
       25,
       {{0, true, header + out, ""}, {1, true, "", ""}, {2, true, "", "xq"}},
       End::Back,
       "merhaba"},
      {"other keys while following go nowhere",
       80,
       25,
       {{0, true, header + out, ""}, {1, true, "", "x\r1\x1b[A\x03"}, {2, true, "", ""}},
       End::No,
       "merhaba"},
      {"q before the recording opens",
       80,
       25,
       {{0, false, "", ""}, {0.5, false, "", "q"}},
       End::Back,
       ""},
      {"a recording that never opens",
       80,
       25,
       {{0, false, "", ""}, {4.9, false, "", ""}, {5, false, "", ""}, {6, false, "", "x"}},
       End::Back,
       ended},
      {"a header that never comes",
       80,
       25,
       {{0, true, "[1, \"o\", \"x\"", ""}, {5.1, true, "", ""}},
       End::No,
       ended},
      {"not a recording", 80, 25, {{0, true, "junk\n", ""}}, End::No, ended},
      {"a smaller terminal: q goes back",
       60,
       20,
       {{0, true, header + out, ""}, {1, true, "", ""}, {2, true, "", "q"}},
       End::Back,
       "Your terminal is smaller"},
      {"a smaller terminal: a key watches",
       60,
       20,
       {{0, true, header, ""}, {1, true, out, ""}, {2, true, "", " "}},
       End::No,
       "smaller|merhaba"},
      {"the conversation ends",
       80,
       25,
       {{0, true, header + out, ""},
        {1, true, "[2, \"o\", \"son\"]\n", "", false},
        {2, true, "", ""},
        {3, true, "", "x"}},
       End::Back,
       "merhaba|son|" + ended},
      {"the watcher hangs up following",
       80,
       25,
       {{0, true, header + out, ""}, {1, true, "", "", true, true}},
       End::Gone,
       "merhaba"},
      {"the watcher hangs up at the note",
       60,
       20,
       {{0, true, header, ""}, {1, true, "", "", true, true}},
       End::Gone,
       "smaller"},
      {"hostile output is filtered",
       80,
       25,
       {{0, true, header + "[1, \"o\", \"a\\u001b]52;c;aGk=\\u0007b\"]\n", ""}},
       End::No,
       "ab"},
  };
  for (const Case& c : cases) {
    Follow follow(c.steps.front().at, c.width, c.height);
    std::string written;
    FollowStep step;
    for (const Seen& seen : c.steps) {
      // A fresh FollowStep says End::No, so the first round passes. After that, only the last step
      // of a row may end the follow, as the watch shell never steps one that has ended.
      ASSERT_EQ(step.end, End::No) << c.what << ": ended before the last step";
      FollowInput input;
      input.castOpen = seen.open;
      input.cast = seen.cast;
      input.keys = seen.keys;
      input.lives = seen.lives;
      input.keysGone = seen.gone;
      step = follow.step(seen.at, input);
      written += step.write;
      // The watch shell passes this wait to poll(). Nothing wakes it when the marker's lock is let
      // go, so the upper bound of 1 s also limits how late the end of a conversation is noticed.
      if (step.end == End::No) {
        EXPECT_GT(step.wait, 0) << c.what << ": a step that asks for no wait spins";
        EXPECT_LE(step.wait, 1) << c.what;
      }
    }
    EXPECT_EQ(step.end, c.end) << c.what;
    size_t at = 0;
    // For "smaller|merhaba" the first bar is at 7, so the next part starts at 8. No further bar is
    // found, min() gives the length 15, and start becomes 16, which ends the loop. An empty
    // `shows` skips it altogether.
    for (size_t start = 0; start <= c.shows.size() && !c.shows.empty();) {
      const size_t bar = std::min(c.shows.find('|', start), c.shows.size());
      const std::string part = c.shows.substr(start, bar - start);
      at = written.find(part, at);
      ASSERT_NE(at, std::string::npos) << c.what << ": " << part << " in " << written;
      start = bar + 1;
    }
    // All the writes are searched as one text, so a sequence split over two steps would be found
    // too.
    EXPECT_EQ(written.find(c.never), std::string::npos) << c.what;
    // Leaving gives the terminal back as the renderer does: the cursor's
    // colour and shape among it.
    if (c.end != End::No) {
      EXPECT_TRUE(step.write.starts_with(clearScreen())) << c.what;
    }
  }
  // The cases compare with clearScreen() itself, so what it must contain is pinned here: OSC 112
  // resets the cursor's colour and `CSI 0 SP q` its shape.
  EXPECT_NE(clearScreen().find("\x1b]112\a"), std::string::npos);
  EXPECT_NE(clearScreen().find("\x1b[0 q"), std::string::npos);
}

// Every line the watch shell writes fits 80 columns, in each language.
TEST(WatchPlan, EveryLineFitsEightyColumns) {
  const std::string name = "008ea17464ca076c5e55343b14540b8e";
  // The arguments are chosen for width: six digits are the longest number the list's keys accept,
  // and 9999 against 10000 is the widest size that still brings up the note.
  std::vector<std::string> texts = {std::string(endedLine()),
                                    std::string(watchFullLine()),
                                    std::string(watchAddressFullLine()),
                                    std::string(nothingRecordedLine()),
                                    std::string(sizePrompt()),
                                    sizeNote(80, 25, 40, 10),
                                    sizeNote(10000, 10000, 9999, 9999),
                                    listScreen({}, ""),
                                    listScreen({{123456, 99 * 3600, 3599, 10000, name}}, "123456")};
  for (const std::string& text : texts) {
    size_t start = 0;
    // `<=` lets the empty rest after a final newline count as a line. When no newline is left, end
    // is the text's size and start goes one past it, which stops the loop.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line = std::string_view(text).substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      size_t columns = 0;
      // Counts every byte that does not continue a UTF-8 character: of ü, 0xC3 counts and 0xBC
      // does not, which makes one column. This holds for letters one column wide.
      for (char byte : line) columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
      start = end + 1;
    }
  }
}

TEST(WatchPlan, SizeNoteOnlyForASmallerTerminal) {
  EXPECT_EQ(sizeNote(80, 25, 80, 25), "");
  EXPECT_EQ(sizeNote(80, 25, 120, 40), "");
  // Too narrow, too short, and both: one dimension that falls short is enough for the note.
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
  // The watch shell subtracts a file's modification time from the wall clock, which goes below
  // zero when the file's time lies ahead, so negative seconds must read as zero.
  EXPECT_EQ(clockText(-5), "0:00");

  const std::string empty = listScreen({}, "");
  EXPECT_NE(empty.find("Nobody is talking now."), std::string::npos);
  // The prompt must stay the only text after the last "\r\n": without a terminal the watch shell
  // cuts the list right there to drop it.
  EXPECT_TRUE(empty.ends_with("> "));

  const std::string screen = listScreen({{3, 75, 5, 0, "a"}, {12, 3723, 0, 20, "b"}}, "12");
  // The whole row is matched, spaces included, which fixes right-aligned columns of 5, 14, 12 and
  // 18 characters. The second row checks that longer values do not shift them.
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
  // Enter counts as '\r' or '\n', and with nothing typed it only redraws. A seventh digit is
  // ignored, so 1234567 chooses 123456. Byte 0x03 has to quit here because the raw terminal no
  // longer turns Ctrl-C into a signal. The literal after "\x7f" is split so that the 3 is not read
  // as part of the hex escape.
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
    // The choice outlives the typed digits: Choose empties typed() for the next number while
    // chosen() keeps the value, and it stays 0 when nothing was chosen.
    EXPECT_EQ(keys.chosen(), c.chosen) << c.keys;
    EXPECT_EQ(keys.typed(), "") << c.keys;
  }
  for (char byte : std::string("qQ")) EXPECT_TRUE(backToList(byte));
  // Ctrl-C, which quits the list, does nothing while following. std::string is used because a loop
  // over the bare literal would also visit its closing NUL.
  for (char byte : std::string("\x03\x1b\r 1x")) EXPECT_FALSE(backToList(byte));
}

}  // namespace
}  // namespace tilkicano::door

// The door shell's decisions: how it was started, which settings it takes
// from sshd and keeps from the program, who gets a place, the program's
// limits, the clock over a conversation, and the lines it writes.
#include "platform/door/door_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tilkicano::door {
namespace {

// Holds none of the door's own settings, so a plan that converses must pass it on unchanged. The
// tests copy it and add what they need.
const std::vector<std::string> kSshdEnvironment = {
    "USER=play",           "HOME=/",     "SHELL=/door",
    "TERM=xterm-256color", "NO_COLOR=1", "SSH_CONNECTION=127.0.0.1 40000 127.0.0.1 2222"};

// Only the argument vector varies here. "-" alone converses, since the leading dash is what marks
// a login shell, while "-door extra" does not, since a login shell has exactly one argument.
TEST(DoorPlan, HowTheShellWasStartedDecidesWhatRuns) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    int status;
  };
  const Case cases[] = {
      {{"-door"}, Action::Converse, 0},                       // a login, with or without a pty
      {{"door", "-c", "id"}, Action::RefuseCommand, 1},       // ssh play@host id
      {{"door", "-c", "/bin/sh"}, Action::RefuseCommand, 1},  // ssh play@host /bin/sh
      {{"door", "-c", "scp -t ."}, Action::RefuseCommand, 1},
      {{"door", "-c", ""}, Action::RefuseCommand, 1},
      {{"-door", "-c", "id"}, Action::RefuseCommand, 1},
      {{"door"}, Action::Usage, 2},  // not started by sshd
      {{"-door", "extra"}, Action::Usage, 2},
      {{"-"}, Action::Converse, 0},
      {{""}, Action::Usage, 2},
      {{}, Action::Usage, 2},
  };
  for (const Case& c : cases) {
    // The label for a failure is the last argument; an empty vector has none, and calling back()
    // on it would be undefined.
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.back();
    const Plan plan = planDoor(c.arguments, kSshdEnvironment);
    EXPECT_EQ(plan.action, c.action) << name;
    EXPECT_EQ(plan.exitStatus, c.status) << name;
    if (c.action == Action::RefuseCommand) {
      EXPECT_NE(plan.message.find("runs no command"), std::string::npos) << name;
      EXPECT_NE(plan.message.find("komut"), std::string::npos) << name;
    }
    // These plans return before the environment is read, so nothing may have been collected in it.
    if (c.action != Action::Converse) {
      EXPECT_TRUE(plan.environment.empty()) << name;
    }
  }
}

TEST(DoorPlan, TheDoorsSettingsAreTakenAndKeptFromTheProgram) {
  std::vector<std::string> environment = kSshdEnvironment;
  // Placed between HOME and SHELL, so the test also shows that taking a setting out of the middle
  // keeps the order of the rest.
  environment.insert(environment.begin() + 2, "TILKICANO_DOOR_MAX=2");
  environment.push_back("TILKICANO_DOOR_SECONDS=30");
  // The idle time is the one setting in sshd's form: 60 + 30 = 90 seconds. The others are plain
  // counts.
  environment.push_back("TILKICANO_DOOR_IDLE=1m30s");
  environment.push_back("TILKICANO_DOOR_PER_ADDRESS=4");
  environment.push_back("TILKICANO_DOOR_LATER=x");  // a setting of a later door shell
  environment.push_back("LD_PRELOAD=/x.so");        // only a test door sets this
  const Plan plan = planDoor({"-door"}, environment);
  ASSERT_EQ(plan.action, Action::Converse);
  EXPECT_EQ(plan.settings.maxConversations, 2);
  EXPECT_EQ(plan.settings.seconds, 30);
  EXPECT_EQ(plan.settings.idleSeconds, 90);
  EXPECT_EQ(plan.settings.perAddress, 4);
  std::vector<std::string> passed = kSshdEnvironment;
  passed.push_back("LD_PRELOAD=/x.so");
  EXPECT_EQ(plan.environment, passed);  // in sshd's order, nothing else dropped
}

// The numbers are written out and not taken from Settings, so a changed default shows up here.
TEST(DoorPlan, MissingSettingsTakeTheDefaults) {
  const Plan plan = planDoor({"-door"}, kSshdEnvironment);
  EXPECT_EQ(plan.settings.maxConversations, 200);
  EXPECT_EQ(plan.settings.seconds, 1800);
  EXPECT_EQ(plan.settings.idleSeconds, 300);
  EXPECT_EQ(plan.settings.perAddress, 3);
  EXPECT_EQ(plan.environment, kSshdEnvironment);
}

TEST(DoorPlan, AWrongSettingClosesTheDoorInsteadOfGuessing) {
  // Each entry breaks one rule of the parsers: 100001 and 604801 are one past their limits,
  // 9999999999 has too many digits, "2w" is 1209600 seconds and so over a week, and the SECONDS
  // entry without '=' counts as empty.
  const std::string bad[] = {
      "TILKICANO_DOOR_MAX=",           "TILKICANO_DOOR_MAX=0",
      "TILKICANO_DOOR_MAX=-3",         "TILKICANO_DOOR_MAX=2x",
      "TILKICANO_DOOR_MAX= 2",         "TILKICANO_DOOR_MAX=100001",
      "TILKICANO_DOOR_MAX=9999999999", "TILKICANO_DOOR_SECONDS=",
      "TILKICANO_DOOR_SECONDS=604801", "TILKICANO_DOOR_SECONDS",
      "TILKICANO_DOOR_IDLE=",          "TILKICANO_DOOR_IDLE=0",
      "TILKICANO_DOOR_IDLE=5x",        "TILKICANO_DOOR_IDLE=m",
      "TILKICANO_DOOR_IDLE=2w",        "TILKICANO_DOOR_PER_ADDRESS=0",
      "TILKICANO_DOOR_PER_ADDRESS=",
  };
  for (const std::string& entry : bad) {
    std::vector<std::string> environment = kSshdEnvironment;
    environment.push_back(entry);
    const Plan plan = planDoor({"-door"}, environment);
    EXPECT_EQ(plan.action, Action::BadSetting) << entry;
    EXPECT_EQ(plan.exitStatus, 1) << entry;
    EXPECT_NE(plan.message.find("out of order"), std::string::npos) << entry;
    // The entry can be looked for whole although the line is wrapped: the fixed text takes 67
    // columns, so even the shortest entry in its brackets passes 80 and moves to the second row in
    // one piece.
    EXPECT_NE(plan.message.find(entry), std::string::npos) << entry;
  }
  // The ends of the ranges are themselves accepted. The environment holds just the one setting, so
  // a plan converses without SSH_CONNECTION too.
  for (const std::string entry :
       {"TILKICANO_DOOR_MAX=100000", "TILKICANO_DOOR_SECONDS=604800", "TILKICANO_DOOR_MAX=1",
        "TILKICANO_DOOR_IDLE=1w", "TILKICANO_DOOR_PER_ADDRESS=1"}) {
    EXPECT_EQ(planDoor({"-door"}, {entry}).action, Action::Converse) << entry;
  }
}

TEST(DoorPlan, DurationsAreReadAsSshdWritesThem) {
  struct Case {
    std::string_view text;
    std::optional<long> seconds;
  };
  // "1w" is exactly the limit and "1w1s" one second over it. A unit may come twice, so "90s30s" is
  // 120, and "1M" is a minute because case makes no difference. "99999999s" fails on its eight
  // digits before any sum.
  const Case cases[] = {
      {"300", 300},
      {"5m", 300},
      {"3s", 3},
      {"1h30m", 5400},
      {"1w", 604800},
      {"1M", 60},
      {"90s30s", 120},
      {"0", std::nullopt},
      {"0s", std::nullopt},
      {"", std::nullopt},
      {"5m3", std::nullopt},
      {"m", std::nullopt},
      {"5 m", std::nullopt},
      {"-5", std::nullopt},
      {"1w1s", std::nullopt},
      {"99999999s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(durationFrom(c.text), c.seconds) << c.text;
}

TEST(DoorPlan, AnAddressCountsByItselfAndAnIpv6AddressByItsSlash64) {
  struct Case {
    std::string_view connection;
    std::string_view key;
    std::string_view client;
  };
  // The key is a normal form and the client text is not: 2001:DB8:0:0007:ffff::1 counts under
  // 2001:db8:0:7::/64 but is logged as spelled. The refused rows have nine groups, two gaps, a
  // group of five digits, a part over 255, a missing part and a leading zero. In "a\nb" the line
  // end does not split words, so the whole of it is judged as the address.
  const Case cases[] = {
      {"127.0.0.1 40000 127.0.0.1 2222", "127.0.0.1", "127.0.0.1 port 40000"},
      {"203.0.113.9 51234 10.1.0.2 22", "203.0.113.9", "203.0.113.9 port 51234"},
      {"2001:db8:0:7:1:2:3:4 1 ::1 2222", "2001:db8:0:7::/64", "2001:db8:0:7:1:2:3:4 port 1"},
      {"2001:db8:0:7::99 1 ::1 2222", "2001:db8:0:7::/64", "2001:db8:0:7::99 port 1"},
      {"2001:DB8:0:0007:ffff::1 1 ::1 22", "2001:db8:0:7::/64", "2001:DB8:0:0007:ffff::1 port 1"},
      {"2001:db8:0:8::1 1 ::1 22", "2001:db8:0:8::/64", "2001:db8:0:8::1 port 1"},
      {"2001:db8::1 1 ::1 22", "2001:db8:0:0::/64", "2001:db8::1 port 1"},
      {"::1 40000 ::1 22", "0:0:0:0::/64", "::1 port 40000"},
      {"fe80::1%eth0 5 fe80::2 22", "fe80:0:0:0::/64", "fe80::1%eth0 port 5"},
      {"::ffff:198.51.100.7 7 ::1 22", "198.51.100.7", "::ffff:198.51.100.7 port 7"},
      {"1:2:3:4:5:6:7:8:9 1 ::1 22", "-", "?"},  // not addresses sshd writes
      {"1::2::3 1 ::1 22", "-", "?"},
      {"12345::1 1 ::1 22", "-", "?"},
      {"256.0.0.1 1 x 22", "-", "?"},
      {"1.2.3 1 x 22", "-", "?"},
      {"01.2.3.4 1 x 22", "-", "?"},
      {"a\nb 1 x 22", "-", "?"},
      {"127.0.0.1", "127.0.0.1", "127.0.0.1 port ?"},
      {"", "-", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(addressKey(c.connection), c.key) << c.connection;
    EXPECT_EQ(clientName(c.connection), c.client) << c.connection;
  }
}

TEST(DoorPlan, AFullDoorSaysSoFirstAndThenEachAddressHoldsItsShare) {
  struct Case {
    bool placeFree;
    long sameAddress, perAddress;
    Admission admission;
  };
  // The rows stand on both sides of the share: 2 of 3 is let in, 3 of 3 is not. With no place free
  // the answer is Full even when the address has used up its share, as in {false, 3, 3}.
  const Case cases[] = {
      {true, 0, 3, Admission::Admit},       {true, 2, 3, Admission::Admit},
      {true, 3, 3, Admission::AddressFull}, {true, 7, 3, Admission::AddressFull},
      {false, 0, 3, Admission::Full},       {false, 3, 3, Admission::Full},
      {true, 0, 1, Admission::Admit},       {true, 1, 1, Admission::AddressFull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admit(c.placeFree, c.sameAddress, c.perAddress), c.admission)
        << c.placeFree << " " << c.sameAddress << "/" << c.perAddress;
  }
  EXPECT_EQ(placeFile(0), "place-0");
  EXPECT_EQ(placeFile(199), "place-199");
  // The gate and the places lie in one folder, so their names must not meet.
  EXPECT_NE(placeFile(0), kGateFile);
}

TEST(DoorPlan, TheProgramRunsUnderTightLimits) {
  const std::vector<Limit> limits = programLimits();
  // Looks a limit up by its resource, so the order of the list does not matter. EXPECT_NE does not
  // leave the function, so a missing entry returns ~0, which none of the expected values equals,
  // and end() is not read.
  auto value = [&](Resource resource) {
    auto found = std::find_if(limits.begin(), limits.end(),
                              [&](const Limit& l) { return l.resource == resource; });
    EXPECT_NE(found, limits.end());
    return found == limits.end() ? ~0ull : found->value;
  };
  // Six entries, together with the six different resources found below, mean that each is listed
  // once.
  EXPECT_EQ(limits.size(), 6u);
  EXPECT_EQ(value(Resource::AddressSpace), 256ull * 1024 * 1024);
  EXPECT_EQ(value(Resource::ProcessorSeconds), 120u);
  EXPECT_EQ(value(Resource::CoreFile), 0u);
  EXPECT_EQ(value(Resource::FileSize), 0u);
  EXPECT_EQ(value(Resource::OpenFiles), 16u);
  EXPECT_EQ(value(Resource::Processes), 0u);
}

TEST(DoorPlan, TheShellEndsWithTheProgramsStatus) {
  EXPECT_EQ(exitStatusOf(true, 0, 0), 0);
  EXPECT_EQ(exitStatusOf(true, 3, 0), 3);
  // 128 + 1; the code argument plays no part when a signal ended the program.
  EXPECT_EQ(exitStatusOf(false, 0, 1), 129);  // SIGHUP
  EXPECT_EQ(exitStatusOf(false, 0, 9), 137);  // SIGKILL
}

// Every line the door shell writes: each fits 80 columns, wrapped only at
// word boundaries, ends with a line end, and says its meaning in Turkish
// first and then in English (the door shell's own errors in English).
TEST(DoorPlan, EveryLineOfTheDoorFitsEightyColumnsTurkishFirst) {
  struct Case {
    std::string line;
    std::string_view turkish, english;
  };
  // A 120-letter word with text on both sides makes fitted use both of its ways: it breaks at
  // blanks up to "place-199:", cuts the word after 80 letters, and sets the other 40 on a row with
  // "Permission denied)".
  std::string longWhat = "places: place-199: ";
  longWhat.append(120, 'x').append(" Permission denied");
  const Case cases[] = {
      {std::string(fullLine()), "Kapı dolu", "The door is full"},
      {std::string(addressFullLine()), "Adresinden yeterince konuşan var, sonra gel.",
       "Your address holds enough conversations already"},
      {std::string(closingLine(Closing::Cap)), "Süre doldu", "Time is up"},
      {std::string(closingLine(Closing::Idle)), "Uyudun mu", "No key for too long"},
      {brokenLine("places: gone"), "bozuk", "out of order, come back later. (places: gone)"},
      {brokenLine(std::string("TILKICANO_DOOR_MAX=").append(200, '9')), "Kapı bozuk",
       "The door is out of order"},
      {brokenLine(longWhat), "Kapı bozuk", "Permission denied)"},
      {std::string(commandLine()), "yalnız sohbet için", "runs no command"},
      {std::string(noticeLines()), "kaydedilir ve canlı izlenebilir",
       "recorded and may be watched live"},
      {std::string(leftLine()), "Kaydetmedim", "Nothing was recorded"},
      {recordedLine("0123abcd"), "Kaydının adı 0123abcd", "Your recording is named 0123abcd"},
      {std::string(usageLine()), "", "login shell of the door's account"},
      {std::string(programFailedLine()), "", "the program cannot be started"},
      {doorErrorLine("fork: Resource temporarily unavailable"), "", "door: fork"},
  };
  for (const Case& c : cases) {
    // ASSERT and not EXPECT, because back() on an empty string is undefined and the test must stop
    // first.
    ASSERT_FALSE(c.line.empty());
    EXPECT_EQ(c.line.back(), '\n') << c.line;
    std::string_view rest = c.line;
    std::string words;
    while (!rest.empty()) {
      const std::string_view row = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(row.size() + 1);
      EXPECT_LE(columnsOf(row), 80u) << row;
      // An empty row, or a blank at either end of one, would mean that a wrap kept the blank it
      // should have replaced.
      EXPECT_FALSE(row.empty() || row.front() == ' ' || row.back() == ' ') << c.line;
      // Rows are joined with one blank, the one a wrap took out. The line for "places: gone" needs
      // this: it breaks between "places:" and "gone)", and the expected English runs across that
      // break.
      if (!words.empty()) words += ' ';
      words.append(row);
    }
    // Joined again at its wraps, the text reads as written.
    const std::size_t turkish = words.find(c.turkish), english = words.find(c.english);
    EXPECT_NE(turkish, std::string::npos) << words;
    EXPECT_NE(english, std::string::npos) << words;
    // Rows in English alone have an empty Turkish text, which find places at 0. For "door: fork"
    // the English is at 0 as well, so the order check would fail without this condition.
    if (!c.turkish.empty()) {
      EXPECT_LT(turkish, english) << words;
    }
  }
  // A word wider than a line is cut where the line ends.
  EXPECT_EQ(fitted(std::string(85, 'a') + "\n"), std::string(80, 'a') + "\naaaaa\n");
  // Each word is 4 columns but 6 bytes, so counting bytes would cut inside a word. The blank falls
  // just past the width and becomes the line end.
  EXPECT_EQ(fitted("ağaç ağaç\n", 4), "ağaç\nağaç\n");
  // Six letters of two bytes each, 12 bytes in all.
  EXPECT_EQ(columnsOf("çğıöşü"), 6u);
}

// The one key the notice waits for.
TEST(DoorPlan, AtTheNoticeEnterRecordsAndQOrCtrlCOrNothingLeaves) {
  struct Case {
    std::optional<unsigned char> key;
    NoticeChoice choice;
  };
  // Keys arrive as single bytes, so the start of an escape sequence (0x1b, '[') and the first byte
  // of a letter such as ç (0xc3) are passed over one at a time. 0x00 is a key like any other and
  // differs from std::nullopt, which leaves.
  const Case cases[] = {
      {'\r', NoticeChoice::Record},        {'\n', NoticeChoice::Record},
      {'q', NoticeChoice::Leave},          {'Q', NoticeChoice::Leave},
      {0x03, NoticeChoice::Leave},         {0x04, NoticeChoice::Leave},
      {std::nullopt, NoticeChoice::Leave}, {' ', NoticeChoice::Wait},
      {'y', NoticeChoice::Wait},           {0x1b, NoticeChoice::Wait},
      {'[', NoticeChoice::Wait},           {0xc3, NoticeChoice::Wait},
      {0x00, NoticeChoice::Wait},          {0x7f, NoticeChoice::Wait},
  };
  for (const Case& c : cases) {
    // The key is printed as a number, since many of these bytes do not show as text; -1 stands for
    // no key.
    EXPECT_EQ(noticeChoice(c.key), c.choice) << (c.key ? static_cast<int>(*c.key) : -1);
  }
  EXPECT_EQ(shortRecordingName("0123456789abcdef0123456789abcdef"), "01234567");
}

TEST(DoorPlan, AJournalRecordIsOneMessageOfTheDoorShell) {
  EXPECT_EQ(journalRecord("login, 127.0.0.1 port 4 at place 0"),
            "SYSLOG_IDENTIFIER=tilkicano-door\nPRIORITY=6\n"
            "MESSAGE=login, 127.0.0.1 port 4 at place 0\n");
  // The line end in the message must not open a second PRIORITY field, so the text after it stays
  // part of MESSAGE.
  EXPECT_EQ(journalRecord("a\nPRIORITY=0"),
            "SYSLOG_IDENTIFIER=tilkicano-door\nPRIORITY=6\nMESSAGE=a PRIORITY=0\n");
}

// One conversation on the door shell's clock: each row is a look at the
// clock at a time (or a signal from sshd then) and what the door shell must
// do: the signal it sends and how long it may wait before it looks again.
struct Look {
  // On the same scale as the clock's start, which follow sets to 100: a cap of 30 falls at 130.
  double at;
  std::optional<double> idleFor;  // none: no terminal, or nothing known
  std::optional<Signal> fromSshd;
  std::optional<Signal> send;
  std::optional<double> wait;
};

// Plays the looks in order on a single clock, so each row depends on the ones before it: a hang-up
// in one row starts the grace that the next rows count down. The closing reason is compared once,
// after the last look.
void follow(const char* name, long cap, std::optional<long> idle, const std::vector<Look>& looks,
            std::optional<Closing> closing) {
  DoorClock clock(100, cap, idle);
  for (size_t i = 0; i < looks.size(); ++i) {
    const Look& look = looks[i];
    // A row makes one call: passOn if sshd sent a signal then, otherwise next. Both return the
    // same kind of step, so one comparison covers signal and wait.
    const ClockStep step = look.fromSshd ? clock.passOn(look.at, *look.fromSshd, look.idleFor)
                                         : clock.next(look.at, look.idleFor);
    EXPECT_EQ(step, (ClockStep{look.send, look.wait})) << name << ", look " << i;
  }
  EXPECT_EQ(clock.closing(), closing) << name;
}

TEST(DoorClock, TheCapHangsUpThenTheGraceKills) {
  using S = Signal;
  const std::optional<double> none;
  // The cap is due at 100 + 30 = 130. The hang-up there sets the kill for 135, so the look at 131
  // waits 4. After the kill there is no deadline left, and the wait is none.
  follow("the cap", 30, std::nullopt,
         {{100, none, {}, {}, 30},
          {120, none, {}, {}, 10},
          {130, none, {}, S::Hangup, 5},
          {131, none, {}, {}, 4},
          {135, none, {}, S::Kill, {}},
          {200, none, {}, {}, {}}},  // nothing more to send: wait for the end
         Closing::Cap);
  // The first look comes 20 seconds after the cap, and still the program gets its full 5 seconds,
  // up to 155.
  follow("the cap looked at late", 30, std::nullopt,
         {{150, none, {}, S::Hangup, 5}, {160, none, {}, S::Kill, {}}}, Closing::Cap);
}

TEST(DoorClock, NoKeyForTheIdleTimeHangsUpBeforeTheCap) {
  using S = Signal;
  // The wait follows the nearer deadline: at 400 with 120 seconds idle, 300 - 120 = 180 is left,
  // against 1500 to the cap at 1900. At 580 half a second is missing, so nothing is sent yet.
  follow("idle", 1800, 300,
         {{100, 0.0, {}, {}, 300},
          {400, 120.0, {}, {}, 180},  // a key came meanwhile
          {580, 299.5, {}, {}, 0.5},
          {581, 300.0, {}, S::Hangup, 5},
          {586, 305.0, {}, S::Kill, {}}},
         Closing::Idle);
  // Both deadlines fall at 200: at 150 the cap and the idle time each have 50 seconds left, and at
  // 199 one second. The cap is then the reason given.
  follow("idle near the cap", 100, 60,
         {{150, 10.0, {}, {}, 50}, {199, 59.0, {}, {}, 1}, {200, 60.0, {}, S::Hangup, 5}},
         Closing::Cap);
  // Without an idle limit even a huge idleFor has no effect, and only the cap at 200 counts.
  follow("no terminal", 100, std::nullopt, {{150, 1e6, {}, {}, 50}, {200, 1e6, {}, S::Hangup, 5}},
         Closing::Cap);
}

TEST(DoorClock, SshdsSignalsArePassedOnAndTheDoorClosesNothingItselfAfter) {
  using S = Signal;
  const std::optional<double> none;
  // The signal at 110 sets the kill for 115. The look at 130 is past both that and the cap, and
  // sends the kill alone; the closing reason stays empty, because sshd ended the conversation.
  follow("a hang-up from sshd", 30, std::nullopt,
         {{110, none, S::Hangup, S::Hangup, 5},
          {112, none, {}, {}, 3},
          {130, none, {}, S::Kill, {}}},  // past the cap: no hang-up of the door's own
         std::nullopt);
  // The kill stays at 115, set by the first signal, so the second one at 113 is passed on with 2
  // seconds left and not 5.
  follow("SIGTERM, then SIGHUP", 30, 300,
         {{110, 0.0, S::Terminate, S::Terminate, 5},
          {113, 0.0, S::Hangup, S::Hangup, 2},  // the grace is not extended
          {115, 0.0, {}, S::Kill, {}}},
         std::nullopt);
  // The door's hang-up at 130 sets the kill for 135, so sshd's signal at 132 leaves 3 seconds. The
  // reason stays Cap, since the door closed first.
  follow("a hang-up from sshd after the cap's", 30, std::nullopt,
         {{130, none, {}, S::Hangup, 5}, {132, none, S::Hangup, S::Hangup, 3}}, Closing::Cap);
}

TEST(DoorClock, TheTerminalsTimesTellALastKeyOnlyByItsEightSecondBlock) {
  struct Case {
    double now;
    long long access;
    double idle;
  };
  // Access times 992 and 999 share a block that ends at 1000, so both count from there: 1008 gives
  // 8 and 1010.5 gives 10.5. An access at 1000 opens the next block, which ends at 1008, hence
  // 2.5. Where the block ends after `now`, the result is held at 0.
  const Case cases[] = {
      {1000, 992, 0},                            // a key may have come at 999.9
      {1008, 992, 8},      {1010.5, 999, 10.5},  // 999 lies in the block 992..999
      {1010.5, 1000, 2.5}, {900, 1000, 0},       // an access time ahead of the clock
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(keysIdleFor(c.now, c.access), c.idle) << c.now;
}

}  // namespace
}  // namespace tilkicano::door

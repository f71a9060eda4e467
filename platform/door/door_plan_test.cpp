// The door shell's decisions: how it was started, which settings it takes
// from sshd and keeps from the program, the names of each door's places, and
// the program's limits.
#include "platform/door/door_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tilkicano::door {
namespace {

// The order matters, since later tests compare the whole vector with the environment that planDoor
// passes on.
const std::vector<std::string> kSshdEnvironment = {
    "USER=play",           "HOME=/",     "SHELL=/door",
    "TERM=xterm-256color", "NO_COLOR=1", "SSH_CONNECTION=127.0.0.1 40000 127.0.0.1 2222"};

// The cases pin down two rules: "-c" as the second argument is a refusal even after a login name,
// and a login is a single argument that begins with '-'. So "-door extra" is neither and falls
// through to Usage, as do an empty name and an empty argument vector.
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
    // back() on an empty vector is undefined, so the case without arguments needs a name of its
    // own.
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.back();
    const Plan plan = planDoor(c.arguments, kSshdEnvironment);
    EXPECT_EQ(plan.action, c.action) << name;
    EXPECT_EQ(plan.exitStatus, c.status) << name;
    if (c.action == Action::RefuseCommand) {
      // One phrase from each half of the message shows that the refusal is given in both
      // languages.
      EXPECT_NE(plan.message.find("runs no command"), std::string::npos) << name;
      EXPECT_NE(plan.message.find("komut"), std::string::npos) << name;
    }
    if (c.action != Action::Converse) {
      // planDoor returns before its environment loop in these cases, so nothing has been copied.
      EXPECT_TRUE(plan.environment.empty()) << name;
    }
  }
}

TEST(DoorPlan, TheDoorsSettingsAreTakenAndKeptFromTheProgram) {
  std::vector<std::string> environment = kSshdEnvironment;
  // Placed between HOME and SHELL, so the test also shows that taking an entry out of the middle
  // leaves the others in order.
  environment.insert(environment.begin() + 2, "TILKICANO_DOOR_MAX=2");
  environment.push_back("TILKICANO_DOOR_SECONDS=30");
  // The prefix alone keeps an entry from the program; an unknown name after it is dropped without
  // making the plan a BadSetting.
  environment.push_back("TILKICANO_DOOR_LATER=x");  // a setting of a later door shell
  environment.push_back("LD_PRELOAD=/x.so");        // only a test door sets this
  const Plan plan = planDoor({"-door"}, environment);
  ASSERT_EQ(plan.action, Action::Converse);
  EXPECT_EQ(plan.settings.maxConversations, 2);
  EXPECT_EQ(plan.settings.seconds, 30);
  std::vector<std::string> passed = kSshdEnvironment;
  // This entry lacks the door's prefix, so planDoor passes it on like the rest of the environment.
  passed.push_back("LD_PRELOAD=/x.so");
  EXPECT_EQ(plan.environment, passed);  // in sshd's order, nothing else dropped
}

TEST(DoorPlan, MissingSettingsTakeTheDefaults) {
  const Plan plan = planDoor({"-door"}, kSshdEnvironment);
  EXPECT_EQ(plan.settings.maxConversations, 200);
  EXPECT_EQ(plan.settings.seconds, 1800);
  EXPECT_EQ(plan.environment, kSshdEnvironment);
}

// Each entry fails in its own way: no digits, a value below 1, a sign, a letter or space among the
// digits, a value one above its limit, or no '=' at all. 9999999999 has ten digits and is turned
// away by its length before it is read. 604801 is one second more than 7 * 24 * 3600 = 604800.
TEST(DoorPlan, AWrongSettingClosesTheDoorInsteadOfGuessing) {
  const std::string bad[] = {
      "TILKICANO_DOOR_MAX=",           "TILKICANO_DOOR_MAX=0",    "TILKICANO_DOOR_MAX=-3",
      "TILKICANO_DOOR_MAX=2x",         "TILKICANO_DOOR_MAX= 2",   "TILKICANO_DOOR_MAX=100001",
      "TILKICANO_DOOR_MAX=9999999999", "TILKICANO_DOOR_SECONDS=", "TILKICANO_DOOR_SECONDS=604801",
      "TILKICANO_DOOR_SECONDS",
  };
  for (const std::string& entry : bad) {
    std::vector<std::string> environment = kSshdEnvironment;
    environment.push_back(entry);
    const Plan plan = planDoor({"-door"}, environment);
    EXPECT_EQ(plan.action, Action::BadSetting) << entry;
    EXPECT_EQ(plan.exitStatus, 1) << entry;
    EXPECT_NE(plan.message.find("out of order"), std::string::npos) << entry;
    // The message must quote the whole entry, so that whoever runs the door can see which setting
    // to correct.
    EXPECT_NE(plan.message.find(entry), std::string::npos) << entry;
  }
  // The ends of the ranges are themselves allowed: 1 and 100000 places, and 604800 seconds.
  for (const std::string entry :
       {"TILKICANO_DOOR_MAX=100000", "TILKICANO_DOOR_SECONDS=604800", "TILKICANO_DOOR_MAX=1"}) {
    // The entry is the whole environment here, so a conversation does not depend on SSH_CONNECTION
    // or any other variable being present.
    EXPECT_EQ(planDoor({"-door"}, {entry}).action, Action::Converse) << entry;
  }
}

TEST(DoorPlan, EachDoorPortHasPlacesOfItsOwn) {
  const Plan plan = planDoor({"-door"}, kSshdEnvironment);
  EXPECT_EQ(plan.sshConnection, "127.0.0.1 40000 127.0.0.1 2222");
  struct Case {
    std::string_view connection;
    long index;
    std::string_view name;
  };
  // Only the fourth word and the index shape the name, so the first two cases share port 2222
  // although their clients differ. Three words, none, a letter in the port or seven digits all
  // give "-" in its place.
  const Case cases[] = {
      {"127.0.0.1 40000 127.0.0.1 2222", 0, "tilkicano-door:2222:0"},
      {"10.0.0.9 51234 10.1.0.2 2222", 199, "tilkicano-door:2222:199"},  // any client, any address
      {"::1 40000 ::1 22", 3, "tilkicano-door:22:3"},
      {"127.0.0.1 40000 127.0.0.1", 0, "tilkicano-door:-:0"},  // not from sshd
      {"", 1, "tilkicano-door:-:1"},
      {"a b c 2222x", 0, "tilkicano-door:-:0"},
      {"a b c 1234567", 0, "tilkicano-door:-:0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeName(c.connection, c.index), c.name) << c.connection;
  }
}

TEST(DoorPlan, TheProgramRunsUnderTightLimits) {
  const std::vector<Limit> limits = programLimits();
  auto value = [&](Resource resource) {
    auto found = std::find_if(limits.begin(), limits.end(),
                              [&](const Limit& l) { return l.resource == resource; });
    EXPECT_NE(found, limits.end());
    // EXPECT_NE does not stop the test, so a missing resource must not be dereferenced; the
    // largest value is returned instead, which no expectation below accepts.
    return found == limits.end() ? ~0ull : found->value;
  };
  // Together with the six different lookups below, this count rules out a duplicate or an extra
  // limit.
  EXPECT_EQ(limits.size(), 6u);
  EXPECT_EQ(value(Resource::AddressSpace), 256ull * 1024 * 1024);
  EXPECT_EQ(value(Resource::ProcessorSeconds), 120u);
  EXPECT_EQ(value(Resource::CoreFile), 0u);
  EXPECT_EQ(value(Resource::FileSize), 0u);
  EXPECT_EQ(value(Resource::OpenFiles), 16u);
  EXPECT_EQ(value(Resource::Processes), 0u);
}

// A normal exit passes its code through unchanged, while a signal is added to 128, so SIGHUP,
// number 1, gives 129.
TEST(DoorPlan, TheShellEndsWithTheProgramsStatus) {
  EXPECT_EQ(exitStatusOf(true, 0, 0), 0);
  EXPECT_EQ(exitStatusOf(true, 3, 0), 3);
  EXPECT_EQ(exitStatusOf(false, 0, 1), 129);  // SIGHUP
  EXPECT_EQ(exitStatusOf(false, 0, 9), 137);  // SIGKILL
  EXPECT_NE(fullLine().find("come back later"), std::string_view::npos);
  EXPECT_NE(fullLine().find("dolu"), std::string_view::npos);
}

}  // namespace
}  // namespace tilkicano::door

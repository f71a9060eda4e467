// Whole conversations in memory: the scripted user answers each question by
// what the screen shows, at a fixed time of day, and the screen is read back.
#include <gtest/gtest.h>

#include "conversation/conversation.h"
#include "testing/script_harness.h"
#include "testing/scripted_user.h"

namespace tilkicano {
namespace {

/// One conversation, answered by a scripted user of the given style.
struct Conversation : BasicScriptRun<MemorySink, AnsweringKeyboard> {
  Conversation(TimeOfDay time, ScriptedUser::Style style, int width = 80, int height = 25)
      : BasicScriptRun(time, width, height) {
    keyboard.answerAs(console, ScriptedUser(std::move(style)));
  }

  /// True when the script ran to its last line, false when it ended early.
  bool run() { return program.run(); }
};

/// A user called Ali who guesses upwards from 1 and says "x" to everything
/// else; the computer's game then ends at its first guess.
ScriptedUser::Style aliCountingUp() {
  ScriptedUser::Style style;
  style.name = "Ali";
  style.yes = "h";
  style.other = "x";
  style.answers = {{"kaç yaşındasın?", "30"},
                   {"boyun kaç cm senin?", "175"},
                   {"oldu olcak kilonu", "70"},
                   {"memleket nere", "Ankara"}};
  style.firstGame = ScriptedUser::FirstGame::CountingUp;
  style.turns = {"x"};
  return style;
}

TEST(RunConversation, GreetsThenAsksTheNameOnTheNextRow) {
  // The first key is asked for at the name prompt; the input ends there.
  struct FirstPrompt : Keyboard {
    const Console* console = nullptr;
    std::vector<std::string> rows;
    bool visible = false;
    std::optional<Key> readKey() override {
      for (int r = 1; r <= 5; ++r) rows.push_back(console->screen().rowText(r));
      visible = console->screen().cursorVisible();
      return std::nullopt;
    }
  };
  BasicScriptRun<MemorySink, FirstPrompt> run({12, 0, 0, 0}, 80, 25);
  run.keyboard.console = &run.console;
  EXPECT_FALSE(run.program.run());
  const std::vector<std::string> expected = {"merhaba", "ben tilkicano...", "senin adın ne güzelim",
                                             "?", ""};
  EXPECT_EQ(run.keyboard.rows, expected);
  EXPECT_TRUE(run.keyboard.visible);
  EXPECT_EQ(run.console.screen().row(), 4);
  EXPECT_EQ(run.console.screen().column(), 3);
  // 7 + 18 + 21 characters typed, one draw each.
  EXPECT_EQ(run.random.draws(), 46);
}

TEST(RunConversation, RunsFromTheGreetingToTheLastLine) {
  Conversation c({12, 34, 56, 78}, aliCountingUp());
  ASSERT_TRUE(c.run());
  const auto rows = c.rows();
  // The end of the conversation: the farewell for 'Ali' (class 0 only) and
  // the last line; the cursor below it.
  EXPECT_EQ(rows[20], "neyse Aliciğim...");
  EXPECT_EQ(rows[21], "Ben çok sıkıldım. Hadi bakiim ikile...");
  EXPECT_EQ(rows[22], "eeeeyvallah.");
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(rows[24], "");  // the last row stays blank for the whole run
  EXPECT_EQ(c.console.cursorRow(), 24);
  EXPECT_EQ(c.console.cursorColumn(), 1);
  // Every question was met in the script's order.
  std::vector<std::string> order;
  for (const Answer& answer : c.keyboard.given) {
    const std::string& q = answer.said;
    for (const char* key :
         {"senin adın ne güzelim", "kaç yaşındasın?", "boyun kaç cm senin?", "oldu olcak kilonu",
          "iyimisin ki", "öğrencimisin?", "memleket nere", "tahmin et bakalım", " ??"}) {
      if (q.find(key) != std::string::npos && (order.empty() || order.back() != key))
        order.push_back(key);
    }
  }
  // clang-format off
  const std::vector<std::string> expectedOrder = {
      "senin adın ne güzelim", "kaç yaşındasın?", "boyun kaç cm senin?", "oldu olcak kilonu",
      "iyimisin ki", "öğrencimisin?", "memleket nere", "tahmin et bakalım", " ??"};
  // clang-format on
  EXPECT_EQ(order, expectedOrder);
  EXPECT_GT(c.state.playerTries, 0.0f);
  EXPECT_EQ(c.state.name, "Ali"_cp);
}

TEST(RunConversation, TheSameAnswersAndTimeGiveTheSameConversation) {
  // Two runs in one process: a state kept from one run to the next (a static
  // cache, a global source) would part them, which runs in processes of
  // their own cannot show.
  std::vector<std::string> screens[2];
  long draws[2];
  for (int i = 0; i < 2; ++i) {
    Conversation c({8, 15, 0, 42}, aliCountingUp(), 80, 400);
    c.run();
    screens[i] = c.rows();
    draws[i] = c.random.draws();
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(draws[0], draws[1]);
}

TEST(RunConversation, AnAngryEndingSkipsTheSecondJokeTheFarewellAndTheLastLine) {
  // Always "y": the guesses run past 100 and repeat, the honesty counter
  // passes 4 and the persona ends the run.
  ScriptedUser::Style style = aliCountingUp();
  style.turns = {"y"};
  Conversation c({12, 34, 56, 78}, style, 80, 400);
  EXPECT_FALSE(c.run());
  const auto used = c.usedRows();
  ASSERT_FALSE(used.empty());
  // At this time and with these answers the ending's draw gives 2.
  EXPECT_EQ(used.back(), "GÖT!");
  for (const auto& row : used) {
    EXPECT_NE(row, "şimdik sana bi fıkra daha:");
    EXPECT_NE(row, "eeeeyvallah.");
  }
}

TEST(RunConversation, ABreakAtTheAgeQuestionEndsTheRunAfterTheMark) {
  // Ctrl-C is all the user types to the age question.
  ScriptedUser::Style style = aliCountingUp();
  style.answers.insert(style.answers.begin(), {"kaç yaşındasın?", "\x03"});
  Conversation c({12, 0, 0, 0}, style);
  EXPECT_FALSE(c.run());
  EXPECT_EQ(c.console.screen().rowText(c.console.screen().row()), "? *Break*");
}

}  // namespace
}  // namespace tilkicano

// Whole conversations in memory: a keyboard that answers each question by
// what the screen shows, a fixed time of day, and the screen read back.
#include <gtest/gtest.h>

#include <functional>

#include "conversation/conversation.h"
#include "testing/script_harness.h"

namespace tilkicano {
namespace {

/// Answers like a user who reads the screen: when a line input wants a key
/// and every typed one is used up, the answer for the question on screen is
/// typed as one burst, with Enter.
class AnsweringKeyboard : public ScriptedKeyboard {
 public:
  using Answer = std::function<std::string(const std::string& question, const std::string& prompt)>;

  /// Answers the questions `console` shows with `answer`.
  void answerWith(const Console& console, Answer answer) {
    console_ = &console;
    answer_ = std::move(answer);
  }

  std::optional<Key> readKey() override {
    // A conversation that never ends ends its input, and fails the test.
    if (exhausted() && answers_++ < 400) {
      const Screen& screen = console_->screen();
      const int row = screen.row();
      const std::string prompt = screen.rowText(row);
      const std::string question = row > 1 ? screen.rowText(row - 1) : std::string();
      questions.push_back(question + " | " + prompt);
      type(answer_(question, prompt) + "\r");
    }
    return ScriptedKeyboard::readKey();
  }

  /// Each question answered, with its prompt: "question | prompt".
  std::vector<std::string> questions;

 private:
  const Console* console_ = nullptr;
  Answer answer_;
  int answers_ = 0;
};

/// One conversation, with the answers a function gives.
struct Conversation : BasicScriptRun<MemorySink, AnsweringKeyboard> {
  Conversation(TimeOfDay time, AnsweringKeyboard::Answer answer, int width = 80, int height = 25)
      : BasicScriptRun(time, width, height) {
    keyboard.answerWith(console, std::move(answer));
  }

  /// True when the script ran to its last line, false when it ended early.
  bool run() { return program.run(); }
};

/// A user called Ali who guesses upwards from 1 and says "x" to everything
/// else; the computer's game then ends at its first guess.
std::string aliCountingUp(const std::string& question, const std::string& prompt, int& next) {
  if (prompt.starts_with("tahmin et bakalım..?")) return std::to_string(next++);
  if (question == "senin adın ne güzelim") return "Ali";
  if (question == "kaç yaşındasın?") return "30";
  if (question == "boyun kaç cm senin?") return "175";
  if (question.starts_with("oldu olcak kilonu")) return "70";
  if (question.starts_with("memleket nere")) return "Ankara";
  if (prompt.starts_with("(e/h)?")) return "h";
  return "x";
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
  int next = 1;
  Conversation c({12, 34, 56, 78}, [&](const std::string& q, const std::string& p) {
    return aliCountingUp(q, p, next);
  });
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
  for (const auto& q : c.keyboard.questions) {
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
    int next = 1;
    Conversation c(
        {8, 15, 0, 42},
        [&](const std::string& q, const std::string& p) { return aliCountingUp(q, p, next); }, 80,
        400);
    c.run();
    screens[i] = c.rows();
    draws[i] = c.random.draws();
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(draws[0], draws[1]);
}

TEST(RunConversation, AnAngryEndingSkipsTheSecondJokeTheFarewellAndTheLastLine) {
  int next = 1;
  // Always "y": the guesses run past 100 and repeat, the honesty counter
  // passes 4 and the persona ends the run.
  Conversation c(
      {12, 34, 56, 78},
      [&](const std::string& q, const std::string& p) {
        if (p == "?" && q.ends_with(" ??")) return std::string("y");
        return aliCountingUp(q, p, next);
      },
      80, 400);
  EXPECT_FALSE(c.run());
  const auto used = c.usedRows();
  ASSERT_FALSE(used.empty());
  const std::string last = used.back();
  EXPECT_TRUE(last == "sen git ananla oyna puşt!" || last == "GÖT!" ||
              last == "senin dürüstlük anlayışını s**iim!!! LALE !!!")
      << last;
  for (const auto& row : used) {
    EXPECT_NE(row, "şimdik sana bi fıkra daha:");
    EXPECT_NE(row, "eeeeyvallah.");
  }
}

TEST(RunConversation, ABreakAtTheAgeQuestionEndsTheRunAfterTheMark) {
  int asked = 0;
  Conversation c({12, 0, 0, 0}, [&](const std::string& q, const std::string& p) {
    ++asked;
    return q == "kaç yaşındasın?" ? std::string("\x03") : aliCountingUp(q, p, asked);
  });
  EXPECT_FALSE(c.run());
  EXPECT_EQ(c.console.screen().rowText(c.console.screen().row()), "? *Break*");
}

}  // namespace
}  // namespace tilkicano

/*
 * Checks how the scripted user picks its answers, first on hand-built screens and then in whole
 * conversations. The hand-built rows pass through `promptAfter` to `answer`, whose kind, line or
 * keys are compared. A user carries its game state from one answer to the next, so the game tests
 * keep one user across turns, while the table of single questions makes a new one for each case.
 */
#include "testing/scripted_user.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/script_harness.h"

namespace tilkicano {
namespace {

/// A screen whose cursor stands after the last row's prompt.
SeenScreen promptAfter(std::vector<std::string> rows) {
  // Taken before the rows are moved from: the braces below initialize in order, so a size read
  // there would come after the move. Rows count from 1, so the size is the last row's number.
  const int row = static_cast<int>(rows.size());
  return {std::move(rows), row};
}

TEST(ScriptedUser, AnswersTheQuestionSaidSinceTheLastAnsweredPrompt) {
  ScriptedUser::Style style = ScriptedUser::plain();
  style.answers = {{"memleket nere", "İzmir"}};
  struct Case {
    std::vector<std::string> rows;
    AnswerKind kind;
    std::string line;
  };
  // In the fifth case the search upwards stops at "(e/h)? e", so only "peki" and the prompt count
  // as said, and the table's words are not found.
  const Case cases[] = {
      {{"merhaba", "ben tilkicano...", "senin adın ne güzelim", "?"}, AnswerKind::Name, "ali"},
      {{"? 25", "hiç süt içtin mi", "(e/h)?"}, AnswerKind::YesNo, "e"},
      // "(e/h)" typed in the question, the prompt empty: no yes-no prompt.
      {{"tuttunmu (e/h)", "?"}, AnswerKind::Other, "25"},
      {{"? 25", "memleket nere senin?", "?"}, AnswerKind::Other, "İzmir"},
      // The words stand above an answered prompt: asked before, not now.
      {{"memleket nere senin?", "? İzmir", "", "(e/h)? e", "peki", "?"}, AnswerKind::Other, "25"},
      {{"sayıyı bulursam sadece 'enter' tuşuna basman yeterli.", " 50  ??", "?"},
       AnswerKind::Turn,
       ""},
  };
  for (const Case& c : cases) {
    ScriptedUser user(style);
    const Answer answer = user.answer(promptAfter(c.rows));
    EXPECT_EQ(answer.kind, c.kind) << c.rows.back();
    EXPECT_EQ(answer.line, c.line) << c.rows.back();
    // The plain style takes no letters back, so the keys are the line and Enter; for the empty
    // turn reply, Enter alone.
    EXPECT_EQ(answer.keys, c.line + "\r");
  }
}

TEST(ScriptedUser, SearchesTheFirstGameByHalvesOfWhatTheHintsLeave) {
  // Each hint to the guess before, and the guess that follows it.
  const std::pair<std::vector<std::string>, std::string> turns[] = {
      {{"tuttum."}, "50"},
      {{"biraz daa düş!"}, "25"},
      {{"çık çık"}, "37"},
      {{"aşşalara gel aşşalara"}, "31"},
      {{"kendine gel yavrucum!", "yaklaştın, acık daa çık!"}, "34"},
      {{"çüşş!!  düşş!"}, "32"},
  };
  ScriptedUser user;
  std::string last;
  for (const auto& [hint, guess] : turns) {
    std::vector<std::string> rows;
    // The answered prompt keeps the guess before it out of what was said; the first turn has none
    // and needs no hint.
    if (!last.empty()) rows.push_back("tahmin et bakalım..? " + last);
    rows.insert(rows.end(), hint.begin(), hint.end());
    rows.push_back("tahmin et bakalım..?");
    const Answer answer = user.answer(promptAfter(rows));
    EXPECT_EQ(answer.kind, AnswerKind::Guess);
    EXPECT_EQ(answer.line, guess) << hint.back();
    last = answer.line;
  }
  // A turn without a hint it knows: the user cannot go on.
  EXPECT_THROW(user.answer(promptAfter({"tahmin et bakalım..? 32", "aynı sayıyı ne giriyon idiot!",
                                        "tahmin et bakalım..?"})),
               std::logic_error);
}

TEST(ScriptedUser, TakesTurnsInTheSecondGameAndTakesLettersBack) {
  ScriptedUser angry(ScriptedUser::plain(true));
  std::string lines;
  for (int i = 0; i < 3; ++i) lines += angry.answer(promptAfter({" 50  ??", "?"})).line;
  EXPECT_EQ(lines, "ydy");

  ScriptedUser thorough(ScriptedUser::thorough());
  // Backspaces count letters, not bytes: six letters, six 0x7F, though "ş", "ç" and "ö" take two
  // bytes each in UTF-8.
  EXPECT_EQ(thorough.answer(promptAfter({"? 30", "boyun kaç cm senin?", "?"})).keys,
            "kuşçöz\x7f\x7f\x7f\x7f\x7f\x7f"
            "175\r");
}

TEST(ScriptedUser, PlaysEachEndingOfAWholeConversationInMemory) {
  struct Case {
    ScriptedUser::Style style;
    bool lastLine;
    std::string lastRow;
  };
  const Case cases[] = {
      {ScriptedUser::plain(), true, "eeeeyvallah."},
      {ScriptedUser::plain(true), false, "sen git ananla oyna puşt!"},
      {ScriptedUser::thorough(), true, "eeeeyvallah."},
  };
  for (const Case& c : cases) {
    BasicScriptRun<MemorySink, AnsweringKeyboard> run({12, 34, 56, 0}, 80, 25);
    run.keyboard.answerAs(run.console, ScriptedUser(c.style));
    EXPECT_EQ(run.program.run(), c.lastLine) << c.lastRow;
    EXPECT_EQ(run.usedRows().back(), c.lastRow);
    EXPECT_GT(run.keyboard.given.size(), 15u);
    // Fewer than the default cap of 400 answers, so the conversation ended without the keyboard
    // running dry at the cap.
    EXPECT_LT(run.keyboard.given.size(), 400u);
  }
}

}  // namespace
}  // namespace tilkicano

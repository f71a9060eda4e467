// Sections checked against whole screens in GoogleTest cases: typed answers
// in, every used row of the screen out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/stage.h"
#include "testing/script_harness.h"

namespace tilkicano {

/// Typed answers and the screen they give.
struct ScreenCase {
  const char* typed;              // every answer, each ended by Enter
  std::vector<std::string> rows;  // the whole screen down to the last used row
};

/// Runs `section` on a fresh rig with the typed answers: it must return by
/// itself, having read every answer, and leave exactly the case's rows.
inline void expectScreen(void (*section)(Stage&), const ScreenCase& c) {
  SCOPED_TRACE(c.typed);
  ScriptRun run;
  run.type(c.typed);
  ASSERT_TRUE(run.run(section));
  EXPECT_TRUE(run.keyboard.exhausted());
  EXPECT_EQ(run.usedRows(), c.rows);
}

}  // namespace tilkicano

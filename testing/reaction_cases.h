// Cases of the mood and school questions, whose reactions hang on a pick made
// right after a reseed: the times of day that give each pick, and the answers
// of a user called ali.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/console.h"
#include "testing/script_harness.h"

namespace tilkicano {

// What the reseeds of a fresh run give at these times: the mood's first pick
// (yes reaction), its second pick after a no, and the school pick.
inline constexpr TimeOfDay k12h00m00s00{12, 0, 0, 0};   // mood yes 1, no 0; school 0
inline constexpr TimeOfDay k12h00m00s03{12, 0, 0, 3};   // mood yes 0, no 2; school 0
inline constexpr TimeOfDay k12h00m00s07{12, 0, 0, 7};   // mood no 1; school 1
inline constexpr TimeOfDay k12h00m00s10{12, 0, 0, 10};  // mood yes 2; school 1

/// The characters of a UTF-8 text on the screen: one draw each when typed.
inline std::size_t cp857Length(const char* utf8) { return toCp857(utf8).size(); }

/// Answers at a time of day and the rows they give.
struct ReactionCase {
  const char* label;
  TimeOfDay time;
  std::vector<std::string> keys;  // one answer per line
  std::vector<std::string> rows;
};

/// Names the user ali and types the case's answers, each ended by Enter.
inline ScriptRun& answer(ScriptRun& run, const ReactionCase& c) {
  run.state.name = "ali"_cp;
  for (const std::string& line : c.keys) run.type(line + "\r");
  return run;
}

}  // namespace tilkicano

// The ending letters the suffixes follow: the last three characters.
#include <gtest/gtest.h>

#include "conversation/sections.h"

namespace tilkicano {
namespace {

TEST(EndingLetters, TheLastThreeCodePageCharactersOrTheWholeText) {
  struct Case {
    const char* text;
    const char* endings;
  };
  const Case cases[] = {
      {"İzmir", "mir"}, {"Ürgüp", "güp"}, {"Gümüşhane", "ane"}, {"Iğdır", "dır"},
      {"Ali", "Ali"},   {"Of", "Of"},     {"a", "a"},           {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(endingLetters(toCp857(c.text)), toCp857(c.endings));
  }
}

}  // namespace
}  // namespace tilkicano

// The keyboard over a byte source: what it asks the source for (how long to
// wait), and the keys it makes of bytes, silence, interruptions and the end.
#include "terminal/decoding_keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tilkicano {
namespace {

/// A source that answers each read with the next scripted step, notes the
/// timeout it was asked for, and lets its clock advance as each step says.
class StepSource : public ByteSource {
 public:
  struct Step {
    Got got;
    std::string bytes;  // for Bytes
    long long laterMs;  // how long the step takes
  };

  explicit StepSource(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}

  Got read(std::span<std::uint8_t> into, std::size_t& n, int timeoutMs) override {
    timeouts.push_back(timeoutMs);
    n = 0;
    if (steps_.empty()) return Got::End;
    const Step step = steps_.front();
    steps_.pop_front();
    nowMs_ += step.laterMs;
    for (char c : step.bytes) into[n++] = static_cast<std::uint8_t>(c);
    return step.got;
  }
  long long monotonicMs() override { return nowMs_; }
  bool checkpoint() override { return breaks > 0 && breaks-- == 1; }

  std::vector<int> timeouts;
  int breaks = 0;  // a Break is asked before the key that brings this to 0

 private:
  std::deque<Step> steps_;
  long long nowMs_ = 1000;
};

using Got = ByteSource::Got;

std::vector<KeyKind> kindsOf(DecodingKeyboard& keyboard) {
  std::vector<KeyKind> kinds;
  while (auto key = keyboard.readKey()) kinds.push_back(key->kind);
  return kinds;
}

TEST(DecodingKeyboard, WaitsOnlyTheRestOfTheEscapeTimeoutWhileASequenceIsHeld) {
  struct Case {
    const char* name;
    std::vector<StepSource::Step> steps;
    std::vector<KeyKind> keys;
    std::vector<int> timeouts;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"a lone Esc is the Esc key after the silence",
       {{Got::Bytes, "\x1b", 0}, {Got::Silence, "", 50}},
       {KeyKind::Escape}, {-1, 50, -1}},
      {"a sequence cut over two reads stays whole",
       {{Got::Bytes, "\x1b[", 0}, {Got::Bytes, "3~", 20}},
       {KeyKind::Delete}, {-1, 50, -1}},
      {"the rest of the timeout counts from the last byte",
       {{Got::Bytes, "\x1b", 0}, {Got::Interrupted, "", 30}, {Got::Silence, "", 20}},
       {KeyKind::Escape}, {-1, 50, 20, -1}},
      {"an interrupted wait is asked again without a key",
       {{Got::Interrupted, "", 0}, {Got::Bytes, "a", 0}},
       {KeyKind::Character}, {-1, -1, -1}},
      {"the end decides what is held and ends the keys",
       {{Got::Bytes, "x\x1b", 0}, {Got::End, "", 0}},
       {KeyKind::Character, KeyKind::Escape}, {-1, 50}},
  };
  // clang-format on
  for (const Case& c : cases) {
    StepSource source(c.steps);
    DecodingKeyboard keyboard(source);
    EXPECT_EQ(kindsOf(keyboard), c.keys) << c.name;
    EXPECT_EQ(source.timeouts, c.timeouts) << c.name;
    EXPECT_FALSE(keyboard.readKey()) << c.name << ": the end stays the end";
  }
}

TEST(DecodingKeyboard, ABreakFromOutsideComesBeforeQueuedKeysAndKeyReadyTellsWhatIsQueued) {
  StepSource source({{Got::Bytes, "ab", 0}});
  DecodingKeyboard keyboard(source);
  EXPECT_FALSE(keyboard.keyReady());
  EXPECT_EQ(keyboard.readKey()->code, 'a');
  EXPECT_TRUE(keyboard.keyReady());  // 'b' was read with 'a'
  source.breaks = 1;
  EXPECT_EQ(keyboard.readKey()->kind, KeyKind::Break);
  EXPECT_EQ(keyboard.readKey()->code, 'b');
  EXPECT_FALSE(keyboard.readKey());
}

TEST(DecodingKeyboard, LineFeedEndsALineOnlyWhenTheInputIsNotATerminal) {
  for (const bool pipe : {false, true}) {
    StepSource source({{Got::Bytes, "a\r\nb\n", 0}});
    DecodingKeyboard keyboard(source, KeyDecoder::Options{.lineFeedIsEnter = pipe});
    const std::vector<KeyKind> expected =
        pipe ? std::vector{KeyKind::Character, KeyKind::Enter, KeyKind::Character, KeyKind::Enter}
             : std::vector{KeyKind::Character, KeyKind::Enter, KeyKind::EndInsert,
                           KeyKind::Character, KeyKind::EndInsert};
    EXPECT_EQ(kindsOf(keyboard), expected) << (pipe ? "pipe" : "terminal");
  }
}

TEST(DecodingKeyboard, TheTerminalFamilyDecidesWhatCsiPIs) {
  struct Case {
    const char* term;
    KeyKind csiP;  // st's Del, the Linux console's Pause
  };
  for (const Case& c : {Case{"st-256color", KeyKind::Delete}, Case{"linux", KeyKind::Ignored}}) {
    StepSource source({{Got::Bytes, "\x1b[Px\x1b[3~", 0}});
    DecodingKeyboard keyboard(source, KeyDecoder::Options{.family = keyFamilyOf(c.term)});
    EXPECT_EQ(kindsOf(keyboard), (std::vector{c.csiP, KeyKind::Character, KeyKind::Delete}))
        << "TERM=" << c.term;
  }
}

}  // namespace
}  // namespace tilkicano

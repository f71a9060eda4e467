/*
 * Plays the conversation with a scripted user in place of a person and measures how fast each key
 * is echoed. The program pulls its keys from TimedTyping, which asks the user for a new answer
 * once its queue is empty and starts the writer's clock as it hands an echoed key over. The
 * renderer's next write stops that clock, so the keyboard and the renderer must share one
 * TimingWriter. A second function times the same path for single letters without the conversation.
 */
#include "bench/in_process_run.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "bench/monotonic.h"
#include "bench/terminal_text.h"
#include "bench/typed_keys.h"
#include "console/console.h"
#include "conversation/conversation.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_renderer.h"
#include "testing/fixed_time.h"
#include "testing/memory_terminal.h"
#include "testing/scripted_user.h"

namespace tilkicano::bench {

namespace {

// Bounds a conversation that keeps asking: at this count readKey returns no key instead of another
// answer.
constexpr int kMostAnswers = 400;

/// Reads what the renderer sends, and times the first write after a key.
class TimingWriter : public ByteWriter {
 public:
  void write(std::string_view bytes) override {
    if (keyReturnedAt_) {
      // The mark is cleared once used, so when one key causes several writes the first gives the
      // sample and the rest are just fed to the screen.
      echoMicros.push_back((monotonicSeconds() - *keyReturnedAt_) * 1e6);
      keyReturnedAt_.reset();
    }
    screen.feed(bytes);
  }
  void keyReturned(bool echoed) {
    if (echoed) keyReturnedAt_ = monotonicSeconds();
  }

  TerminalText screen;
  std::vector<double> echoMicros;

 private:
  std::optional<double> keyReturnedAt_;
};

/// The scripted user's keys, typed one at a time when the one before is
/// used up and decoded from their terminal bytes like typed keys.
class TimedTyping : public ScriptedKeyboard {
 public:
  explicit TimedTyping(TimingWriter& writer) : writer_(writer) {}

  /// The console whose screen the user reads; set before the first key.
  void watch(const Console& console) { console_ = &console; }

  std::optional<Key> readKey() override {
    if (exhausted()) {
      if (typed_.empty()) {
        if (user.answers() >= kMostAnswers) return std::nullopt;  // ends the run
        for (TypedKey& key : typedKeys(user.answer(console_->screen()).keys)) {
          typed_.push_back(std::move(key));
        }
      }
      // One key's bytes go in at a time, and the next waits until they are used up. A letter of
      // several UTF-8 bytes therefore still counts as one key and gives one echo.
      type(typed_.front().bytes);
      echoed_ = typed_.front().echoed;
      typed_.pop_front();
    }
    const std::optional<Key> key = ScriptedKeyboard::readKey();
    if (key) {
      ++keys;
      // The clock starts after decoding, so the sample covers the program's reaction and not the
      // scripted typing.
      writer_.keyReturned(echoed_);
    }
    return key;
  }

  ScriptedUser user{ScriptedUser::thorough()};
  long keys = 0;

 private:
  TimingWriter& writer_;
  const Console* console_ = nullptr;
  std::deque<TypedKey> typed_;
  bool echoed_ = false;  // whether the key typed last is echoed
};

}  // namespace

InProcessRun runInProcess() {
  InProcessRun run;
  TimingWriter writer;
  TimedTyping keyboard(writer);
  TerminalRenderer renderer(writer, 80, 25);
  FixedClock clock;
  CountingWaiter waiter;
  Program program(renderer, keyboard, clock, waiter, 80, 25);
  Console& console = program.console();
  // Must come before run(), because the first readKey already reads the console's screen through
  // this pointer.
  keyboard.watch(console);

  const double start = monotonicSeconds();
  run.completed = program.run();
  if (!run.completed) {
    std::string tail = writer.screen.transcript();
    if (tail.size() > 120) tail.erase(0, tail.size() - 120);
    std::replace(tail.begin(), tail.end(), '\n', '|');
    run.failure = (keyboard.user.answers() >= kMostAnswers ? "no end after 400 answers: "
                                                           : "ended before the last line: ") +
                  tail;
  }
  // Comes before the figures are read, so whatever finish writes is part of the time, the byte
  // counts and the transcript.
  renderer.finish(console.screen());
  run.wallSeconds = monotonicSeconds() - start;
  run.answers = keyboard.user.answers();
  run.keys = keyboard.keys;
  run.bytesWritten = renderer.bytesWritten();
  run.writes = renderer.writes();
  run.echoMicros = std::move(writer.echoMicros);
  run.transcript = writer.screen.transcript();
  return run;
}

std::vector<double> measureEchoFloor(int samples) {
  TimingWriter writer;
  ScriptedKeyboard keyboard;
  TerminalRenderer renderer(writer, 80, 25);
  Console console(renderer, keyboard, 80, 25);
  console.clearScreen();
  writer.echoMicros.clear();
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (int i = 0; i < samples; ++i) {
    // Here the clock starts before decoding, unlike in the conversation, so the floor includes
    // turning the byte into a key.
    writer.keyReturned(true);
    keys.clear();
    decoder.feed(static_cast<std::uint8_t>('a' + i % 26), keys);
    for (const Key& key : keys) console.screen().put(key.code);
    console.present();
  }
  return std::move(writer.echoMicros);
}

}  // namespace tilkicano::bench

// What the page hands a screen reader besides the terminal: the program's
// transcript, line by line as each is finished, for the page's log of the
// conversation, and the answer being typed, for the page's answer field.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "presentation/presentation.h"
#include "terminal/terminal.h"

namespace tilkicano {

/// Hands the page the program's English texts (the whole lines and the mark
/// of a break), for its log to mark as English.
void tellEnglishTexts();

/// Hands each write of the transcript to the page's log.
class PageLogWriter : public ByteWriter {
 public:
  void write(std::string_view bytes) override;
};

/// Tells the transcript of every wait before it is waited, so that each line
/// reaches the log as soon as it is finished rather than at the next
/// question.
class WaitTellingWaiter : public Waiter {
 public:
  WaitTellingWaiter(Waiter& waits, TranscriptSink& transcript)
      : waits_(waits), transcript_(transcript) {}
  /// The screen whose rows the transcript prints; set once the console is
  /// made.
  void watch(const Screen& screen) { screen_ = &screen; }
  void waitTicks(long ticks) override;

 private:
  Waiter& waits_;
  TranscriptSink& transcript_;
  const Screen* screen_ = nullptr;
};

/// The answer as the line editor shows it, with the cursor's place in it,
/// handed to the page each time it changes; empty once the answer is
/// handed over.
class AnswerField : public ScreenSink {
 public:
  void present(const Screen& screen) override;
  void bell() override {}
  /// The answer's start moves up with the rows.
  void beforeScroll(const Screen& screen) override;

 private:
  void send(std::string text, int caret);

  bool editing_ = false;
  int startRow_ = 1;
  int startColumn_ = 1;
  std::string sent_;
  int sentCaret_ = 0;
};

}  // namespace tilkicano

// The console: a text screen of code page 857 cells with one cursor, and the
// keyboard. This header is the door of the console subsystem: with the code
// page text, the keys and the screen model of its inner headers, everything
// the rest of the program needs from the screen and the keyboard is reached
// through it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "console/cp857.h"
#include "console/english_texts.h"
#include "console/keys.h"
#include "console/screen.h"

namespace tilkicano {

/// Thrown when the run must end at once: a break at a line input, the end of
/// the input, or an angry ending. The entry catches it, gives the terminal
/// back and exits with status 0.
class RunEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "run ended"; }
};

/// The text screen and the keyboard. Writes texts and number items at the
/// cursor with the line-end, wrap, fit and scroll rules, reads answers with
/// the line editor, and hands every change to its sink before returning.
class Console {
 public:
  Console(ScreenSink& sink, Keyboard& keyboard, int width = 80, int height = 25);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Output.
  void clearScreen();
  void print(std::string_view text);
  void printLine(std::string_view text);
  void printNumber(float value);
  void printNumber(std::int16_t value);
  void printNumberLine(float value);
  void printNumberLine(std::int16_t value);
  void newLine();
  int cursorRow() const;
  int cursorColumn() const;
  void moveCursor(int row, int column);

  // Input.
  /// Prompt, "? ", an edited line, a line end; the answer by the text rule.
  std::string readLine(std::string_view prompt);
  /// Prompt, "? ", an edited line, a line end; the answer by the number rule.
  float readNumber(std::string_view prompt);
  /// One edited line of 0..255 characters, as it reads when Enter is pressed.
  std::string editLine();

  const Screen& screen() const { return screen_; }
  /// The model itself, for callers that work cell by cell. The program never
  /// writes through it: it is there for the tests, fuzzers and benchmarks,
  /// which end their operation with present().
  Screen& screen() { return screen_; }
  int width() const { return screen_.width(); }
  int height() const { return screen_.height(); }
  /// Hands the changes of the operation that ends now to the sink.
  void present() { sink_.present(screen_); }
  /// Sounds the bell with the next present().
  void beep() { sink_.bell(); }

 private:
  /// The fit rule: an item that does not fit the rest of the row starts on
  /// the next one, unless the cursor stands at column 1.
  void fitItem(std::size_t length);
  /// Writes the prompt and "? " without the fit rule, edits a line and ends
  /// the row from where the cursor stood when Enter was pressed.
  std::string askOnce(std::string_view prompt);
  /// The refusal of a line: an empty row, the reason if it has one, and
  /// "Redo from start".
  void redo(std::string_view reason);
  ScreenSink& sink_;
  Keyboard& keyboard_;
  Screen screen_;
};

}  // namespace tilkicano

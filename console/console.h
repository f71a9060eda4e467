// The console: a text screen of code page 857 cells with one cursor, and the
// keyboard. This header is the door of the console subsystem; everything the
// rest of the program needs from the screen and the keyboard is declared here.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilkicano {

// ---------------------------------------------------------------------------
// Code page 857 text
// ---------------------------------------------------------------------------

/// Texts inside the program are strings of code page 857 bytes: one byte, one
/// character, one screen cell. Source files are UTF-8, so literals are
/// converted with toCp857 (or the _cp suffix). Characters code page 857 lacks
/// are dropped.
std::string toCp857(std::string_view utf8);

/// The UTF-8 form of a code page 857 text, each byte shown as its glyph
/// (0x01..0x1F and 0x7F as the PC glyphs, 0x00 as a blank).
std::string fromCp857(std::string_view cp857);

/// Appends the UTF-8 bytes of a character of the basic plane.
void appendUtf8(std::string& out, char32_t codePoint);

/// The Unicode glyph of one code page 857 byte.
char32_t glyphOf(std::uint8_t code);

/// The code page 857 byte of a Unicode character that can be typed as a
/// character key, or nothing when code page 857 has no such character.
std::optional<std::uint8_t> cp857Of(char32_t codePoint);

inline std::string operator""_cp(const char* utf8, std::size_t size) {
  return toCp857(std::string_view(utf8, size));
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

/// What one key press means to the line editor. The decoder turns terminal
/// bytes into these; the editor never sees an escape sequence.
enum class KeyKind : std::uint8_t {
  Character,    // put `code` at the edit position
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,     // Ctrl-Left, Ctrl-B
  WordRight,    // Ctrl-Right, Ctrl-F
  DeleteToEnd,  // Ctrl-End, Ctrl-E
  Escape,       // Esc, Ctrl-U: delete the whole line
  Tab,
  Insert,
  Break,        // Ctrl-C, Ctrl-Break
  Nothing,      // Ctrl-J
  Beep,         // keys that only sound the bell
  Legend,       // Ctrl-T
  Ignored,      // every other key
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  std::uint8_t code = 0;  // the code page 857 character of a Character key
  friend bool operator==(const Key&, const Key&) = default;
};

/// Where keys come from. Implementations: the terminal's input decoder, and a
/// scripted keyboard for tests.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Blocks until the next key; nothing at the end of the input.
  virtual std::optional<Key> readKey() = 0;
  /// True when the next readKey() returns at once with a key already read
  /// and decoded, so that a burst of type-ahead can be handled before the
  /// screen is shown again.
  virtual bool keyReady() const { return false; }
};

// ---------------------------------------------------------------------------
// The screen model
// ---------------------------------------------------------------------------

enum class CursorShape : std::uint8_t { Underline, Block };

/// The W x H cells, the cursor and its pending wrap, kept by the console
/// itself and never read back from the terminal. Rows and columns count from
/// 1; column W + 1 means a wrap is pending.
class Screen {
 public:
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }
  /// The W cells of one row.
  const std::uint8_t* rowData(int row) const {
    return &cells_[static_cast<std::size_t>((row - 1) * width_)];
  }
  /// The raw cursor: column W + 1 while a wrap is pending.
  int row() const { return row_; }
  int column() const { return column_; }
  bool wrapPending() const { return column_ > width_; }
  bool cursorVisible() const { return cursorVisible_; }
  CursorShape cursorShape() const { return cursorShape_; }

  /// One row as UTF-8 with its trailing blanks removed (for tests and tools).
  std::string rowText(int row) const;

 private:
  friend class Console;
  friend class LineEditor;  // places the cursor without handing a frame to the sink
  std::uint8_t& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }

  int width_;
  int height_;
  std::vector<std::uint8_t> cells_;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::Underline;
};

/// Where the console's screen goes: the terminal, a transcript, or nothing in
/// tests. The console calls present() at the end of every operation that
/// changes the screen or the cursor, and beforeScroll() right before the text
/// window scrolls, so that a sink can send what was written on the bottom row
/// and then the scroll itself, in the order they happened.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void beforeScroll(const Screen& screen) = 0;
  virtual void present(const Screen& screen) = 0;
  /// Sound the bell; it reaches the terminal with the next present().
  virtual void bell() = 0;
};

/// Thrown when the run must end at once: a break at a line input, the end of
/// the input, or an angry ending. The entry catches it, gives the terminal
/// back and exits with status 0.
class RunEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "run ended"; }
};

// ---------------------------------------------------------------------------
// The console
// ---------------------------------------------------------------------------

/// The text screen and the keyboard. Writes texts and number items at the
/// cursor with the line-end, wrap, fit and scroll rules, reads answers with
/// the line editor, and hands every change to its sink before returning.
class Console {
 public:
  Console(ScreenSink& sink, Keyboard& keyboard, int width = 80, int height = 25);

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
  int width() const { return screen_.width(); }
  int height() const { return screen_.height(); }

  // The character rules, also used by the line editor and line input. They
  // change the model only; callers end their operation with flush().
  void putChar(std::uint8_t code);  // writing one character
  void lineEnd();                   // a line end, scrolling when needed
  void putText(std::string_view text);  // characters one by one, no fit rule
  void setCursorVisible(bool visible, CursorShape shape = CursorShape::Underline);
  void beep();
  /// Hands the changes of the operation that ends now to the sink.
  void flush();

  /// How often the text window has scrolled since the start.
  long scrollCount() const { return scrolls_; }

 private:
  friend class LineEditor;  // the line editor works on the cursor and cells directly

  void fitItem(std::size_t length);
  void scrollWindow();
  std::optional<Key> nextKey();

  ScreenSink& sink_;
  Keyboard& keyboard_;
  Screen screen_;
  long scrolls_ = 0;
};

}  // namespace tilkicano

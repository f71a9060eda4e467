// The console: a text screen of code page 857 cells with one cursor, and the
// keyboard. This header is the door of the console subsystem; everything the
// rest of the program needs from the screen and the keyboard is declared here.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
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

/// The control codes that a character key puts into a line as their PC
/// glyphs (Ctrl-A, Ctrl-D, Ctrl-O, Ctrl-P, Ctrl-Q, Ctrl-S, Ctrl-V..Ctrl-Z);
/// every other control code is an editing key or nothing.
constexpr bool isGlyphControl(std::uint8_t code) {
  // clang-format off
  switch (code) {
    case 0x01: case 0x04: case 0x0F: case 0x10: case 0x11: case 0x13:
    case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
      return true;
    default:
      return false;
  }
  // clang-format on
}

/// A code that a character key may put into a line: 0x20..0xFF except 0xFD,
/// and the control codes that are shown as their glyphs.
constexpr bool isLineCharacter(std::uint8_t code) {
  return code >= 0x20 ? code != 0xFD : isGlyphControl(code);
}

/// Reads UTF-8 one byte at a time: start() at a lead byte, add() for each
/// continuation byte until complete(). A character is valid when it is the
/// shortest form of a code point up to U+10FFFF outside the surrogates.
class Utf8Decoder {
 public:
  /// Begins a character; false for a byte that cannot lead one (ASCII, a
  /// continuation byte, C0, C1, F5..FF).
  bool start(std::uint8_t lead);
  /// Takes the next byte of the character; false when it is not a
  /// continuation byte, which cuts the character short.
  bool add(std::uint8_t byte);
  /// True once the character has all its bytes.
  bool complete() const { return remaining_ == 0; }
  /// The code point of a complete character; nothing when it is not valid.
  std::optional<char32_t> codePoint() const;

 private:
  std::uint32_t codePoint_ = 0;
  std::uint32_t minimum_ = 0;
  int remaining_ = 0;
};

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

/// What one key press means to the line editor. The decoder turns terminal
/// bytes into these; the editor never sees an escape sequence.
enum class KeyKind : std::uint8_t {
  Character,  // put `code` at the edit position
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
  Break,      // Ctrl-C, Ctrl-Break
  EndInsert,  // Ctrl-J: leaves insert mode, changes nothing else
  Beep,       // keys that only sound the bell
  Legend,     // Ctrl-T
  Ignored,    // every other key
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  std::uint8_t code = 0;  // the code page 857 character of a Character key
  bool operator==(const Key&) const = default;
};

/// Where keys come from: on every terminal-like platform the DecodingKeyboard
/// of the terminal room; in tests, scripted keys.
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

class Screen;

/// Told right before the text window of a screen scrolls, so that what was
/// written on its bottom row can be sent before the scroll itself.
class ScrollListener {
 public:
  virtual ~ScrollListener() = default;
  virtual void beforeScroll(const Screen& screen) = 0;
};

/// Scrolls rows 1..bottomRow of a screen of `width` columns up by one row
/// and blanks row bottomRow; the rows below it stay.
void scrollRowsUp(std::span<std::uint8_t> cells, int width, int bottomRow);

/// The W x H cells, the cursor and its pending wrap, kept by the program
/// itself and never read back from the terminal, with the character rule and
/// the line end. Rows and columns count from 1; column W + 1 means a wrap is
/// pending. The text window is rows 1..H-1: a line end on its last row
/// scrolls it, and row H never scrolls.
class Screen {
 public:
  /// A blank screen, the cursor at row 1, column 1; `listener` (if any) hears
  /// of every scroll before it happens.
  Screen(int width, int height, ScrollListener* listener = nullptr);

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
  /// How often the text window has scrolled since the start.
  long scrolls() const { return scrolls_; }

  /// One row as UTF-8 with its trailing blanks removed.
  std::string rowText(int row) const;

  /// The character rule: a pending wrap is taken first (a line end), then
  /// the code goes into the cursor's cell and the cursor one column on,
  /// which past the last column leaves a wrap pending.
  void put(std::uint8_t code);
  /// put() for each character, without any fit rule.
  void putText(std::string_view text);
  /// The line end: column 1 of the next row, or of the last row of the text
  /// window after scrolling it when the cursor stood on or below that row.
  void lineEnd();
  /// Puts the cursor on a cell, kept inside the screen; column W + 1 leaves
  /// a wrap pending.
  void placeCursor(int row, int column);
  void setCursor(bool visible, CursorShape shape = CursorShape::Underline);
  /// Blanks every cell and homes the cursor.
  void clear();

 private:
  std::uint8_t& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }

  int width_;
  int height_;
  ScrollListener* listener_;
  std::vector<std::uint8_t> cells_;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::Underline;
  long scrolls_ = 0;
};

/// Where the console's screen goes: the terminal, a transcript, or nothing in
/// tests. The console calls present() at the end of every operation that
/// changes the screen or the cursor, and beforeScroll() right before the text
/// window scrolls, so that a sink can send what was written on the bottom row
/// and then the scroll itself, in the order they happened.
class ScreenSink : public ScrollListener {
 public:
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

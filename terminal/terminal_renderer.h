// Turns the console's screen into the bytes a Linux terminal understands:
// keeps a shadow of what the terminal shows and sends only the cells that
// changed, with the cheapest cursor moves, in one write per operation.
//
// Escape sequences this program sends (ESC = 0x1B, CSI = ESC [, OSC = ESC ], ST = ESC \\):
//   CSI 0;37;40 m     light grey on black (unless colour is off)
//   CSI 2 J           blank the whole screen (the first frame and each repaint)
//   CSI 1;H-1 r       scroll region rows 1..H-1 (homes the cursor)
//   CSI r;c H         move the cursor
//   CSI n A/B/C/D     move the cursor up/down/right/left by n
//   CR, LF            column 1; one row down (at row H-1: scroll the window)
//   ESC M             one row up
//   CSI ? 25 l / h    hide / show the cursor
//   CSI 4 SP q        steady underline cursor (CSI 2 SP q: block)
//   CSI ? 2 c / ? 4 c underline / lower-half cursor on the Linux console
//   OSC 12;rgb:aa/aa/aa ST    the cursor in the text's light grey (not on
//                     the Linux console, which prints an OSC it does not know,
//                     nor when colour is off)
//   BEL               the bell
//   OSC 112 BEL (only where OSC 12 was sent), ESC 7, CSI r, ESC 8, CSI 0 m,
//   CSI ? 25 h, CSI 0 SP q   give the terminal back
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "terminal/byte_transport.h"

namespace tilkicano {

/// The screen sink of a real terminal: a shadow of what the terminal shows,
/// and the difference sent as escape sequences, one write per operation.
class TerminalRenderer : public ScreenSink {
 public:
  struct Options {
    /// The Linux console: its own cursor-shape sequences instead of DECSCUSR.
    bool linuxConsole = false;
    /// The light grey on black and the cursor in that grey; off, the screen
    /// keeps the terminal's own colours and cursor colour.
    bool colour = true;
  };

  TerminalRenderer(ByteWriter& out, int width, int height);
  TerminalRenderer(ByteWriter& out, int width, int height, Options options);

  void beforeScroll(const Screen& screen) override;
  void present(const Screen& screen) override;
  void bell() override;

  /// The bytes that give the terminal back its modes at the end: its own
  /// cursor colour, scroll region reset without moving the cursor,
  /// attributes reset, cursor shown in its default shape. Safe to send from
  /// a signal handler (a fixed string made in advance).
  const std::string& restoreSequence() const { return restore_; }
  /// The same bytes for a renderer of these options, made without one: what
  /// gives back a terminal that had this program's output (a watcher's, of
  /// a recording).
  static std::string restoreSequenceFor(const Options& options);
  /// Takes the terminal over again and draws what it showed before (after a
  /// stop and a continue, or a change of the window's size): colours, hidden
  /// cursor, scroll region, the whole shadow, the cursor as last presented.
  /// One write, at once.
  void repaint();
  /// The end of the run: what is left to draw, the cursor where the last
  /// output left it, then restoreSequence(). One write.
  void finish(const Screen& screen);

  /// Bytes sent so far and write calls made.
  long bytesWritten() const { return bytesWritten_; }
  long writes() const { return writes_; }

 private:
  void start();
  bool sendsCursorColour() const { return options_.colour && !options_.linuxConsole; }
  void hideCursor();
  std::uint8_t shadowAt(int row, int column) const;
  void emitCell(int row, int column, std::uint8_t code);
  void moveTo(int row, int column);
  void emitDiff(const Screen& screen);
  void emitCursor(const Screen& screen);
  void send();

  ByteWriter& out_;
  int width_;
  int height_;
  Options options_;
  std::vector<std::uint8_t> shadow_;
  std::string buffer_;
  std::string restore_;
  bool started_ = false;
  // Where the terminal's cursor is; 0 when unknown (after a write into the
  // last column the terminal may hold a pending wrap).
  int termRow_ = 0;
  int termColumn_ = 0;
  bool termCursorVisible_ = false;
  CursorShape termShape_ = CursorShape::Underline;
  bool shapeSent_ = false;
  bool bellPending_ = false;  // a BEL waits in the buffer
  // The cursor as the console last presented it, for repaint().
  bool lastCursorVisible_ = false;
  int lastCursorRow_ = 1;
  int lastCursorColumn_ = 1;
  CursorShape lastShape_ = CursorShape::Underline;
  long bytesWritten_ = 0;
  long writes_ = 0;
};

}  // namespace tilkicano

// Turns the bytes a Linux terminal sends into keys. Pure: no I/O and no clock;
// the caller says when the input has been silent for the escape timeout.
//
// Understood: UTF-8 characters (mapped to code page 857), the control bytes,
// and the key sequences of xterm, VTE, kitty and alacritty (legacy mode),
// tmux, GNU screen, rxvt-unicode, st and the Linux console: arrows and
// Home/End in their CSI and SS3 forms, the tilde keys, the xterm modifier
// parameters, rxvt's ^ $ @ forms and its SS3 a..d / CSI a..d arrows, st's
// editing keys of its normal keypad mode (CSI P Del, CSI 4h Ins, CSI J
// Ctrl-End and their Shift and Ctrl forms), the Linux console's
// CSI [ A..E function keys, CSI-u and xterm's CSI 27;m;code ~ for Ctrl with a
// letter, ESC-prefixed Alt keys, and a break marked FF 00 00 by PARMRK.
// Everything else that has the shape of a sequence is swallowed whole.
//
// Where two terminals send the same bytes for different keys, the family of
// the terminal decides: on the Linux console CSI P is Pause, a key outside the
// key table, while st sends it for Del.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/console.h"

namespace tilkicano {

/// The name of a kind of key, as the developer tools and tests print it.
const char* keyKindName(KeyKind kind);

/// The terminals whose keys are told apart by the same bytes: the Linux
/// console, and every other terminal the decoder knows.
enum class KeyFamily : std::uint8_t {
  Common,        // xterm, VTE, kitty, alacritty, tmux, GNU screen, rxvt-unicode, st
  LinuxConsole,  // the kernel's virtual console
};

/// The family of a terminal type as TERM names it: "linux" and "linux-..."
/// are the Linux console; anything else, an empty TERM or none at all, is
/// the common family.
KeyFamily keyFamilyOf(const char* term);

/// Decodes terminal input byte by byte into the keys of the line editor's key
/// table. Never types a byte of an escape sequence, never holds more than a
/// fixed number of bytes, and decides a lone Esc only when told the input
/// fell silent.
class KeyDecoder {
 public:
  struct Options {
    /// Input that is not a terminal: LF ends a line like CR (CR LF once).
    bool lineFeedIsEnter = false;
    /// Which terminal sends the bytes, where the families disagree.
    KeyFamily family = KeyFamily::Common;
  };

  /// A decoder for terminal input (LF is Ctrl-J).
  KeyDecoder();
  /// A decoder with the given options.
  explicit KeyDecoder(Options options);

  /// Feeds one byte; the keys it completes are appended to `out`.
  void feed(std::uint8_t byte, std::vector<Key>& out);
  /// True while a lone Esc or an incomplete sequence or UTF-8 character is
  /// held, so that the caller waits at most the escape timeout for more.
  bool pending() const;
  /// The input stayed silent for the escape timeout: what is held is decided
  /// now (a lone Esc becomes the Esc key, a cut sequence is dropped).
  void timeout(std::vector<Key>& out);
  /// The end of the input: like timeout().
  void finish(std::vector<Key>& out) { timeout(out); }

  /// How long the caller waits after a lone Esc before calling timeout().
  static constexpr int kEscapeTimeoutMs = 50;
  /// The most bytes of one sequence kept; a longer one is swallowed unread.
  static constexpr std::size_t kMaxSequence = 32;

 private:
  enum class State : std::uint8_t {
    Ground,
    Utf8,       // inside a multi-byte UTF-8 character
    Escape,     // after ESC
    EscEscape,  // after ESC ESC: an Esc, or an Alt-prefixed sequence
    Csi,        // after ESC [
    Ss3,        // after ESC O
    LinuxFn,    // after ESC [ [: one more byte
    Mark,       // after FF (PARMRK)
    MarkNul,    // after FF 00
  };

  /// A byte outside any sequence: a key, or the start of a sequence or of a
  /// UTF-8 character.
  void ground(std::uint8_t byte, std::vector<Key>& out);
  /// Appends one decoded key.
  void emit(Key key, std::vector<Key>& out);
  /// Begins collecting a CSI or SS3 sequence; `alt` when an extra ESC led it.
  void startSequence(State state, bool alt);
  /// Keeps one parameter or intermediate byte, up to kMaxSequence of them.
  void keep(std::uint8_t byte);
  /// A complete UTF-8 character: its code page 857 key, or nothing if invalid.
  void endUtf8(std::vector<Key>& out);
  /// A complete CSI sequence: the key it names, or Ignored.
  void endCsi(std::uint8_t final, std::vector<Key>& out);
  /// A complete SS3 sequence: the key it names, or Ignored.
  void endSs3(std::uint8_t final, std::vector<Key>& out);

  Options options_;
  State state_ = State::Ground;
  Utf8Decoder utf8_;  // the UTF-8 character being read
  // The parameter and intermediate bytes of the sequence being read.
  std::array<std::uint8_t, kMaxSequence> sequence_{};
  std::size_t sequenceLength_ = 0;
  bool overlong_ = false;  // the sequence outgrew sequence_: ignore it
  bool alt_ = false;       // the sequence or character came after an extra ESC
  bool lastWasCr_ = false;
};

}  // namespace tilkicano

// The key decoder: a small state machine over the bytes of the terminal.
//
// Sequences and what they give (ESC = 0x1B, CSI = ESC [, SS3 = ESC O; m is
// the xterm modifier parameter, 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8):
//   CSI A..D, SS3 A..D, CSI 1;m A..D     Up Down Right Left
//   CSI a..d (rxvt Shift), SS3 a..d (rxvt Ctrl)
//   CSI H, SS3 H, CSI 1~, CSI 7~         Home      (CSI 1;m H, CSI 7^ ...)
//   CSI F, SS3 F, CSI 4~, CSI 8~         End
//   CSI 2~ CSI 3~ CSI 5~ CSI 6~          Ins Del PgUp PgDn
//   CSI n;m ~, CSI n^ CSI n$ CSI n@      the same keys with modifiers (rxvt:
//                                        ^ Ctrl, $ Shift, @ Ctrl+Shift)
//   CSI 23~ CSI 24~ (+ modifiers)        F11 F12; all other function keys
//                                        (SS3 P..S, CSI 11~..21~, CSI [A..E,
//                                        CSI 1;m P..S) are ignored
//   CSI code;m u, CSI 27;m;code ~        a key with modifiers (kitty, xterm)
//   CSI P, CSI 4h, CSI J                 st's Del, Ins and Ctrl-End (its
//   CSI 2K, CSI M, CSI 4l, CSI L         normal keypad mode), and its Shift-Del,
//   CSI K, CSI 2J                        Ctrl-Del, Shift-Ins, Ctrl-Ins,
//                                        Shift-End, Shift-Home
//                                        (CSI P is Pause on the Linux
//                                        console: ignored there)
//   SS3 M, SS3 j..y, SS3 X               keypad Enter and keypad characters
//   ESC letter                           Alt with a letter
//   ESC ESC [ ..., ESC ESC O ...         rxvt's Alt with a sequence
//   FF 00 00                             a break marked by PARMRK
#include "terminal/key_decoder.h"

#include <string_view>

namespace tilkicano {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Modifier bits of the parameter m - 1. kitty adds Hyper 16 and Meta 32 and
// reports Caps Lock 64 and Num Lock 128, which change nothing here.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kOtherModifiers = 8 | 16 | 32;

Key key(KeyKind kind) { return Key{kind, 0}; }

bool isAsciiLetter(std::uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A letter for the Alt-with-a-letter rule: ASCII and the Latin letters of
// Unicode's first blocks (the Turkish ones among them).
bool isLetter(std::uint32_t c) {
  return isAsciiLetter(c) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

/// The key of a control byte (0x00..0x1F and DEL), as the key table has it.
Key controlKey(std::uint8_t byte) {
  if (isGlyphControl(byte)) return Key{KeyKind::Character, byte};  // shown as their glyphs
  // clang-format off
  switch (byte) {
    case 0x02: return key(KeyKind::WordLeft);
    case 0x03: return key(KeyKind::Break);
    case 0x05: return key(KeyKind::DeleteToEnd);
    case 0x06: return key(KeyKind::WordRight);
    case 0x07: case 0x0C: case 0x1E: case 0x1F: return key(KeyKind::Beep);
    case 0x08: case 0x7F: return key(KeyKind::Backspace);
    case 0x09: return key(KeyKind::Tab);
    case 0x0A: return key(KeyKind::EndInsert);
    case 0x0B: return key(KeyKind::Home);
    case 0x0D: return key(KeyKind::Enter);
    case 0x0E: return key(KeyKind::End);
    case 0x12: return key(KeyKind::Insert);
    case 0x14: return key(KeyKind::Legend);
    case 0x15: case 0x1B: return key(KeyKind::Escape);
    case 0x1C: return key(KeyKind::Right);
    case 0x1D: return key(KeyKind::Left);
    default: return key(KeyKind::Ignored);  // NUL (Ctrl-Space, Ctrl-@)
  }
  // clang-format on
}

/// The editing and function keys that come as sequences.
enum class Pad {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  F11,
  F12,
  Other
};

/// What a sequence key gives with its modifiers. Shift changes nothing;
/// Ctrl gives the key's Ctrl form from the key table; Alt (or any other
/// modifier) makes a key the table does not list, except on F11 and F12.
Key padKey(Pad pad, int modifiers) {
  modifiers &= kShift | kAlt | kCtrl | kOtherModifiers;
  if (pad == Pad::F11 || pad == Pad::F12) {
    return key(modifiers != 0 ? KeyKind::Beep : KeyKind::Ignored);
  }
  if ((modifiers & (kAlt | kOtherModifiers)) != 0) return key(KeyKind::Ignored);
  const bool ctrl = (modifiers & kCtrl) != 0;
  switch (pad) {
    case Pad::Up:
    case Pad::Down: return key(ctrl ? KeyKind::Ignored : KeyKind::Beep);
    case Pad::Left: return key(ctrl ? KeyKind::WordLeft : KeyKind::Left);
    case Pad::Right: return key(ctrl ? KeyKind::WordRight : KeyKind::Right);
    case Pad::Home: return key(ctrl ? KeyKind::Beep : KeyKind::Home);
    case Pad::End: return key(ctrl ? KeyKind::DeleteToEnd : KeyKind::End);
    case Pad::Insert: return key(ctrl ? KeyKind::Ignored : KeyKind::Insert);
    case Pad::Delete: return key(ctrl ? KeyKind::Ignored : KeyKind::Delete);
    case Pad::PageDown: return key(ctrl ? KeyKind::Beep : KeyKind::Ignored);
    default: return key(KeyKind::Ignored);
  }
}

/// The key of a tilde sequence CSI n ~.
Pad tildePad(int n) {
  // clang-format off
  switch (n) {
    case 1: case 7: return Pad::Home;
    case 4: case 8: return Pad::End;
    case 2: return Pad::Insert;
    case 3: return Pad::Delete;
    case 5: return Pad::PageUp;
    case 6: return Pad::PageDown;
    case 23: return Pad::F11;
    case 24: return Pad::F12;
    default: return Pad::Other;
  }
  // clang-format on
}

/// The arrow of a final byte A..D (or a..d).
Pad arrowPad(std::uint8_t final) {
  switch (final | 0x20) {
    case 'a': return Pad::Up;
    case 'b': return Pad::Down;
    case 'c': return Pad::Right;
    default: return Pad::Left;
  }
}

/// The modifier bits of the parameter m (absent or 0: none).
int modifiersOf(int m) { return m > 1 ? m - 1 : 0; }

/// A key given by its Unicode code point and modifiers (CSI-u, xterm's
/// modifyOtherKeys). Ctrl with a letter or one of @ [ \ ] ^ _ is the key of
/// its control byte; the keys that are control bytes themselves keep their
/// meaning; every other such key is ignored.
Key codePointKey(int code, int modifiers, int event) {
  if (event == 3) return key(KeyKind::Ignored);  // a key release
  const bool ctrl = (modifiers & kCtrl) != 0;
  if ((modifiers & (kAlt | kOtherModifiers)) != 0) {
    return key(!ctrl && code >= 0 && isLetter(static_cast<std::uint32_t>(code)) ? KeyKind::Beep
                                                                                : KeyKind::Ignored);
  }
  if (ctrl) {
    if ((code >= '@' && code <= '_') || (code >= 'a' && code <= 'z')) {
      return controlKey(static_cast<std::uint8_t>(code & 0x1F));
    }
    return key(KeyKind::Ignored);
  }
  // clang-format off
  switch (code) {
    case 0x09: return key((modifiers & kShift) != 0 ? KeyKind::Ignored : KeyKind::Tab);
    case 0x0D: return key(KeyKind::Enter);
    case 0x1B: return key(KeyKind::Escape);
    case 0x08: case 0x7F: return key(KeyKind::Backspace);
    default: return key(KeyKind::Ignored);
  }
  // clang-format on
}

/// The numeric parameters of a sequence: up to four fields separated by ';',
/// each with an optional sub-parameter after ':'. Absent numbers are -1.
struct Parameters {
  static constexpr int kMaxFields = 4;
  int count = 0;
  int value[kMaxFields] = {-1, -1, -1, -1};
  int sub[kMaxFields] = {-1, -1, -1, -1};
  bool valid = true;

  int at(int field, int fallback) const {
    return field < count && value[field] >= 0 ? value[field] : fallback;
  }
};

Parameters parseParameters(const std::uint8_t* bytes, std::size_t length) {
  Parameters p;
  if (length == 0) return p;
  p.count = 1;
  int colons = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      int& target = colons == 0 ? p.value[p.count - 1] : p.sub[p.count - 1];
      if (colons > 1) continue;  // further sub-parameters are not needed
      if (target < 0) target = 0;
      if (target < 1000000) target = target * 10 + (b - '0');
    } else if (b == ';') {
      if (p.count == Parameters::kMaxFields) {
        p.valid = false;
        return p;
      }
      ++p.count;
      colons = 0;
    } else if (b == ':') {
      ++colons;
    } else {
      p.valid = false;  // a private marker or an intermediate byte
      return p;
    }
  }
  return p;
}

}  // namespace

KeyFamily keyFamilyOf(const char* term) {
  if (term == nullptr) return KeyFamily::Common;
  const std::string_view name(term);
  const bool console = name == "linux" || name.starts_with("linux-");
  return console ? KeyFamily::LinuxConsole : KeyFamily::Common;
}

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}
KeyDecoder::KeyDecoder(Options options) : options_(options) {}

bool KeyDecoder::pending() const { return state_ != State::Ground; }

void KeyDecoder::emit(Key k, std::vector<Key>& out) { out.push_back(k); }

void KeyDecoder::startSequence(State state, bool alt) {
  state_ = state;
  sequenceLength_ = 0;
  overlong_ = false;
  alt_ = alt;
}

void KeyDecoder::keep(std::uint8_t byte) {
  if (sequenceLength_ < sequence_.size()) {
    sequence_[sequenceLength_++] = byte;
  } else {
    overlong_ = true;  // swallowed up to its final byte, then ignored
  }
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<Key>& out) {
  const bool afterCr = lastWasCr_;
  lastWasCr_ = false;
  switch (state_) {
    case State::Ground:
      if (byte == '\n' && options_.lineFeedIsEnter) {
        if (!afterCr) emit(key(KeyKind::Enter), out);  // CR LF is one Enter
        return;
      }
      ground(byte, out);
      return;

    case State::Utf8:
      if (utf8_.add(byte)) {
        if (utf8_.complete()) endUtf8(out);
        return;
      }
      // A cut character is dropped; the byte that cut it counts on its own.
      state_ = State::Ground;
      alt_ = false;
      feed(byte, out);
      return;

    case State::Escape:
      if (byte == '[') {
        startSequence(State::Csi, false);
      } else if (byte == 'O') {
        startSequence(State::Ss3, false);
      } else if (byte == kEsc) {
        state_ = State::EscEscape;
      } else if (byte >= 0x80) {
        // Alt with a character outside ASCII.
        state_ = State::Ground;
        ground(byte, out);
        if (state_ == State::Utf8) alt_ = true;
      } else {
        // Alt with a letter beeps; Alt with anything else, Shift-Tab of the
        // Linux console (ESC TAB) among them, is ignored.
        state_ = State::Ground;
        emit(key(isAsciiLetter(byte) ? KeyKind::Beep : KeyKind::Ignored), out);
      }
      return;

    case State::EscEscape:
      if (byte == '[') {
        startSequence(State::Csi, true);
      } else if (byte == 'O') {
        startSequence(State::Ss3, true);
      } else {
        // The first ESC was the Esc key; the second starts afresh.
        emit(key(KeyKind::Escape), out);
        state_ = State::Escape;
        feed(byte, out);
      }
      return;

    case State::Csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        if (byte == '[' && sequenceLength_ == 0 && !overlong_) {
          state_ = State::LinuxFn;  // the Linux console's CSI [ x
          return;
        }
        endCsi(byte, out);
      } else if (byte == '$' && sequenceLength_ > 0 && !overlong_ &&
                 parseParameters(sequence_.data(), sequenceLength_).count == 1 &&
                 sequence_[0] >= '0' && sequence_[0] <= '9') {
        endCsi(byte, out);  // rxvt's Shift form CSI n $
      } else if (byte >= 0x20 && byte <= 0x3F) {
        keep(byte);
      } else {
        // Not part of a sequence: it ends the cut sequence and counts on its own.
        state_ = State::Ground;
        alt_ = false;
        feed(byte, out);
      }
      return;

    case State::Ss3:
      if (byte >= 0x30 && byte <= 0x3F) {
        keep(byte);
      } else if (byte >= 0x20 && byte <= 0x7E) {
        endSs3(byte, out);
      } else {
        state_ = State::Ground;
        alt_ = false;
        feed(byte, out);
      }
      return;

    case State::LinuxFn:
      state_ = State::Ground;
      alt_ = false;
      if (byte >= 0x20 && byte <= 0x7E) {
        emit(key(KeyKind::Ignored), out);  // F1..F5, or an echoed function key
      } else {
        feed(byte, out);
      }
      return;

    case State::Mark:
      state_ = State::Ground;
      if (byte == 0x00) {
        state_ = State::MarkNul;
      } else if (byte != 0xFF) {
        feed(byte, out);  // a stray FF is dropped; FF FF is a doubled FF, dropped too
      }
      return;

    case State::MarkNul:
      // FF 00 00 is a break; FF 00 x marks a byte with a parity error.
      state_ = State::Ground;
      if (byte == 0x00) emit(key(KeyKind::Break), out);
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<Key>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte >= 0x20 && byte < 0x7F) {
    emit(Key{KeyKind::Character, byte}, out);
  } else if (byte < 0x20 || byte == 0x7F) {
    emit(controlKey(byte), out);
    if (byte == '\r') lastWasCr_ = true;
  } else if (utf8_.start(byte)) {
    state_ = State::Utf8;
  } else if (byte == 0xFF) {
    state_ = State::Mark;
  }
  // Other bytes (a stray continuation byte, C0, C1, F5..FE) are not UTF-8:
  // dropped.
}

void KeyDecoder::endUtf8(std::vector<Key>& out) {
  state_ = State::Ground;
  const bool alt = alt_;
  alt_ = false;
  const std::optional<char32_t> character = utf8_.codePoint();
  if (!character) return;  // overlong forms and surrogates are dropped
  const std::uint32_t c = *character;
  if (alt) {
    emit(key(isLetter(c) ? KeyKind::Beep : KeyKind::Ignored), out);
  } else if (auto code = cp857Of(static_cast<char32_t>(c))) {
    emit(Key{KeyKind::Character, *code}, out);
  } else {
    emit(key(KeyKind::Ignored), out);  // a character code page 857 lacks
  }
}

void KeyDecoder::endCsi(std::uint8_t final, std::vector<Key>& out) {
  state_ = State::Ground;
  const bool alt = alt_;
  alt_ = false;
  const Parameters p = parseParameters(sequence_.data(), sequenceLength_);
  if (overlong_ || !p.valid) {
    emit(key(KeyKind::Ignored), out);
    return;
  }
  const int altBit = alt ? kAlt : 0;
  Key k = key(KeyKind::Ignored);
  // clang-format off
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
      if (p.count <= 2 && p.at(0, 1) == 1) {
        const Pad pad = final == 'H' ? Pad::Home : final == 'F' ? Pad::End : arrowPad(final);
        k = padKey(pad, modifiersOf(p.at(1, 1)) | altBit);
      }
      break;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift with an arrow
      if (p.count == 0) k = padKey(arrowPad(final), kShift | altBit);
      break;
    case '~':
      if (p.count == 3 && p.at(0, 0) == 27) {
        k = codePointKey(p.at(2, -1), modifiersOf(p.at(1, 1)) | altBit, -1);
      } else if (p.count >= 1 && p.count <= 2) {
        k = padKey(tildePad(p.at(0, -1)), modifiersOf(p.at(1, 1)) | altBit);
      }
      break;
    case '^': case '$': case '@':  // rxvt: Ctrl, Shift, Ctrl+Shift
      if (p.count == 1) {
        const int modifiers = final == '^' ? kCtrl : final == '$' ? kShift : kCtrl | kShift;
        k = padKey(tildePad(p.at(0, -1)), modifiers | altBit);
      }
      break;
    case 'u':
      if (p.count >= 1 && p.count <= 3) {
        k = codePointKey(p.at(0, -1), modifiersOf(p.at(1, 1)) | altBit, p.count >= 2 ? p.sub[1] : -1);
      }
      break;
    // st in its normal keypad mode sends editing keys as the sequences
    // that would edit a screen. Only the exact forms count: CSI 1;m P is a
    // modified F1 (and CSI P is F4 in xterm's rare SCO function-key mode).
    case 'P':  // Del; Pause (and Ctrl-Pause) on the Linux console
      if (p.count == 0 && options_.family != KeyFamily::LinuxConsole) {
        k = padKey(Pad::Delete, altBit);
      }
      break;
    case 'M':  // Ctrl-Del
      if (p.count == 0) k = padKey(Pad::Delete, kCtrl | altBit);
      break;
    case 'L':  // Ctrl-Ins
      if (p.count == 0) k = padKey(Pad::Insert, kCtrl | altBit);
      break;
    case 'h': case 'l':  // Ins, Shift-Ins
      if (p.count == 1 && p.at(0, -1) == 4) {
        k = padKey(Pad::Insert, (final == 'l' ? kShift : 0) | altBit);
      }
      break;
    case 'J':  // Ctrl-End; with 2, Shift-Home
      if (p.count == 0) k = padKey(Pad::End, kCtrl | altBit);
      if (p.count == 1 && p.at(0, -1) == 2) k = padKey(Pad::Home, kShift | altBit);
      break;
    case 'K':  // Shift-End; with 2, Shift-Del
      if (p.count == 0) k = padKey(Pad::End, kShift | altBit);
      if (p.count == 1 && p.at(0, -1) == 2) k = padKey(Pad::Delete, kShift | altBit);
      break;
    default:
      break;  // Shift-Tab (CSI Z), modified F1..F4, reports: ignored
  }
  // clang-format on
  emit(k, out);
}

void KeyDecoder::endSs3(std::uint8_t final, std::vector<Key>& out) {
  state_ = State::Ground;
  const bool alt = alt_;
  alt_ = false;
  const Parameters p = parseParameters(sequence_.data(), sequenceLength_);
  int modifiers = alt ? kAlt : 0;
  if (overlong_ || !p.valid || p.count > 2 || (p.count == 2 && p.at(0, 1) != 1)) {
    emit(key(KeyKind::Ignored), out);
    return;
  }
  // Old terminals put the modifier alone after SS3 (SS3 5 C).
  if (p.count > 0) modifiers |= modifiersOf(p.at(p.count - 1, 1));
  Key k = key(KeyKind::Ignored);
  // clang-format off
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': k = padKey(arrowPad(final), modifiers); break;
    case 'a': case 'b': case 'c': case 'd': k = padKey(arrowPad(final), modifiers | kCtrl); break;
    case 'H': k = padKey(Pad::Home, modifiers); break;
    case 'F': k = padKey(Pad::End, modifiers); break;
    case 'M':  // keypad Enter in application keypad mode
      if (modifiers == 0) k = key(KeyKind::Enter);
      break;
    case 'X':
      if (modifiers == 0) k = Key{KeyKind::Character, '='};
      break;
    default:
      if (final >= 'j' && final <= 'y' && modifiers == 0) {
        static constexpr char kKeypad[] = "*+,-./0123456789";  // SS3 j..y
        k = Key{KeyKind::Character, static_cast<std::uint8_t>(kKeypad[final - 'j'])};
      }
      break;  // F1..F4 (SS3 P..S) and the rest: ignored
  }
  // clang-format on
  emit(k, out);
}

void KeyDecoder::timeout(std::vector<Key>& out) {
  switch (state_) {
    case State::Escape: emit(key(KeyKind::Escape), out); break;
    case State::EscEscape:
      emit(key(KeyKind::Escape), out);
      emit(key(KeyKind::Escape), out);
      break;
    case State::Csi:
    case State::Ss3:
      if (sequenceLength_ == 0 && !overlong_) {
        // Nothing came after ESC [ or ESC O: it was Alt-[ (ignored) or
        // Alt-O (a letter: beep), after an Esc when two ESC came.
        if (alt_) emit(key(KeyKind::Escape), out);
        if (state_ == State::Ss3) emit(key(KeyKind::Beep), out);
      }
      break;         // a cut sequence is dropped
    default: break;  // a cut character or marker is dropped
  }
  state_ = State::Ground;
  alt_ = false;
  sequenceLength_ = 0;
  overlong_ = false;
}

const char* keyKindName(KeyKind kind) {
  switch (kind) {
    case KeyKind::Character: return "Character";
    case KeyKind::Enter: return "Enter";
    case KeyKind::Backspace: return "Backspace";
    case KeyKind::Delete: return "Delete";
    case KeyKind::Left: return "Left";
    case KeyKind::Right: return "Right";
    case KeyKind::Home: return "Home";
    case KeyKind::End: return "End";
    case KeyKind::WordLeft: return "WordLeft";
    case KeyKind::WordRight: return "WordRight";
    case KeyKind::DeleteToEnd: return "DeleteToEnd";
    case KeyKind::Escape: return "Escape";
    case KeyKind::Tab: return "Tab";
    case KeyKind::Insert: return "Insert";
    case KeyKind::Break: return "Break";
    case KeyKind::EndInsert: return "EndInsert";
    case KeyKind::Beep: return "Beep";
    case KeyKind::Legend: return "Legend";
    case KeyKind::Ignored: return "Ignored";
  }
  return "?";
}

}  // namespace tilkicano

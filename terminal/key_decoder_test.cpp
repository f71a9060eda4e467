#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tilkicano {
namespace {

Key k(KeyKind kind) { return Key{kind, 0}; }
Key ch(std::uint8_t code) { return Key{KeyKind::Character, code}; }

std::string show(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& key : keys) {
    if (!s.empty()) s += ' ';
    s += keyKindName(key.kind);
    if (key.kind == KeyKind::Character) {
      // In pieces: g++ 12 at -O3 warns falsely on `"(" + std::string&&`.
      s += '(';
      s += std::to_string(key.code);
      s += ')';
    }
  }
  return s;
}

std::string printable(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X ", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

/// The keys of one burst: every byte fed, then the input falls silent.
std::vector<Key> decode(const std::string& bytes, KeyDecoder::Options options = {}) {
  KeyDecoder decoder(options);
  std::vector<Key> keys;
  for (unsigned char c : bytes) decoder.feed(c, keys);
  decoder.timeout(keys);
  EXPECT_FALSE(decoder.pending());
  return keys;
}

struct Case {
  std::string bytes;
  std::vector<Key> keys;
};

void expectAll(const std::vector<Case>& cases, KeyDecoder::Options options = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(show(decode(c.bytes, options)), show(c.keys)) << "bytes: " << printable(c.bytes);
  }
}

const KeyDecoder::Options kLinuxConsole{.family = KeyFamily::LinuxConsole};

TEST(KeyDecoderTest, ControlBytesFollowTheKeyTable) {
  // clang-format off
  const std::vector<Case> cases = {
      {std::string(1, '\0'), {k(KeyKind::Ignored)}},
      {"\x01", {ch(0x01)}},  {"\x02", {k(KeyKind::WordLeft)}},
      {"\x03", {k(KeyKind::Break)}},  {"\x04", {ch(0x04)}},
      {"\x05", {k(KeyKind::DeleteToEnd)}},  {"\x06", {k(KeyKind::WordRight)}},
      {"\x07", {k(KeyKind::Beep)}},  {"\x08", {k(KeyKind::Backspace)}},
      {"\x09", {k(KeyKind::Tab)}},  {"\x0A", {k(KeyKind::EndInsert)}},
      {"\x0B", {k(KeyKind::Home)}},  {"\x0C", {k(KeyKind::Beep)}},
      {"\x0D", {k(KeyKind::Enter)}},  {"\x0E", {k(KeyKind::End)}},
      {"\x0F", {ch(0x0F)}},  {"\x10", {ch(0x10)}},  {"\x11", {ch(0x11)}},
      {"\x12", {k(KeyKind::Insert)}},  {"\x13", {ch(0x13)}},
      {"\x14", {k(KeyKind::Legend)}},  {"\x15", {k(KeyKind::Escape)}},
      {"\x16", {ch(0x16)}},  {"\x17", {ch(0x17)}},  {"\x18", {ch(0x18)}},
      {"\x19", {ch(0x19)}},  {"\x1A", {ch(0x1A)}},
      {"\x1C", {k(KeyKind::Right)}},  {"\x1D", {k(KeyKind::Left)}},
      {"\x1E", {k(KeyKind::Beep)}},  {"\x1F", {k(KeyKind::Beep)}},
      {"\x7F", {k(KeyKind::Backspace)}},
      {" ~aZ", {ch(' '), ch('~'), ch('a'), ch('Z')}},
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, Utf8IsMappedToCodePage857) {
  const std::vector<Case> cases = {
      {"\xC3\xA7", {ch(0x87)}},                     // ç
      {"\xC5\x9F\xC4\xB1", {ch(0x9F), ch(0x8D)}},   // ş ı
      {"\xC4\xB0\xC4\x9E", {ch(0x98), ch(0xA6)}},   // İ Ğ
      {"\xE2\x98\xBA", {ch(0x01)}},                 // ☺, the glyph of 0x01
      {"\xE2\x8C\x82", {ch(0x7F)}},                 // ⌂, the glyph of 0x7F
      {"\xE2\x82\xAC", {k(KeyKind::Ignored)}},      // € is not in the code page
      {"\xF0\x9F\x98\x80", {k(KeyKind::Ignored)}},  // an emoji
      {"\xE2\x80\xA2", {k(KeyKind::Ignored)}},      // •, glyph of 0x07, never typed
      {"\xE2\x97\x8B", {k(KeyKind::Ignored)}},      // ○, glyph of 0x09
  };
  expectAll(cases);
}

TEST(KeyDecoderTest, InvalidUtf8IsDroppedAndTheNextCharacterKept) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\xC3" "a", {ch('a')}},              // cut by an ASCII byte
      {"\x80" "b", {ch('b')}},              // stray continuation byte
      {"\xC0\xAF" "c", {ch('c')}},          // overlong '/'
      {"\xE0\x80\xAF" "d", {ch('d')}},      // overlong, three bytes
      {"\xF0\x80\x80\xAF" "e", {ch('e')}},  // overlong, four bytes
      {"\xED\xA0\x80" "f", {ch('f')}},      // a surrogate
      {"\xF4\x90\x80\x80" "g", {ch('g')}},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80" "h", {ch('h')}},  // no such lead byte
      {"\xE2\x98" "\xC3\xA7", {ch(0x87)}},  // cut by the lead of a valid character
      {"\xC3" "\r", {k(KeyKind::Enter)}},   // cut by a control byte
      {"\xE2\x98", {}},                     // cut by the timeout
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, XtermVteKittyAndAlacrittySequences) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[A", {k(KeyKind::Beep)}},  {"\x1b[B", {k(KeyKind::Beep)}},
      {"\x1b[C", {k(KeyKind::Right)}}, {"\x1b[D", {k(KeyKind::Left)}},
      {"\x1bOA", {k(KeyKind::Beep)}},  {"\x1bOB", {k(KeyKind::Beep)}},
      {"\x1bOC", {k(KeyKind::Right)}}, {"\x1bOD", {k(KeyKind::Left)}},
      {"\x1b[H", {k(KeyKind::Home)}},  {"\x1bOH", {k(KeyKind::Home)}},
      {"\x1b[F", {k(KeyKind::End)}},   {"\x1bOF", {k(KeyKind::End)}},
      {"\x1b[2~", {k(KeyKind::Insert)}}, {"\x1b[3~", {k(KeyKind::Delete)}},
      {"\x1b[5~", {k(KeyKind::Ignored)}}, {"\x1b[6~", {k(KeyKind::Ignored)}},
      // Modifiers: Ctrl gives the Ctrl form, Shift the plain key, Alt nothing.
      {"\x1b[1;5D", {k(KeyKind::WordLeft)}}, {"\x1b[1;5C", {k(KeyKind::WordRight)}},
      {"\x1b[1;2D", {k(KeyKind::Left)}},     {"\x1b[1;2C", {k(KeyKind::Right)}},
      {"\x1b[1;3D", {k(KeyKind::Ignored)}},  {"\x1b[1;7C", {k(KeyKind::Ignored)}},
      {"\x1b[1;2A", {k(KeyKind::Beep)}},     {"\x1b[1;5A", {k(KeyKind::Ignored)}},
      {"\x1b[1;5H", {k(KeyKind::Beep)}},     {"\x1b[1;5F", {k(KeyKind::DeleteToEnd)}},
      {"\x1b[1;2H", {k(KeyKind::Home)}},     {"\x1b[1;2F", {k(KeyKind::End)}},
      {"\x1b[6;5~", {k(KeyKind::Beep)}},     {"\x1b[5;5~", {k(KeyKind::Ignored)}},
      {"\x1b[3;2~", {k(KeyKind::Delete)}},   {"\x1b[3;5~", {k(KeyKind::Ignored)}},
      {"\x1b[2;5~", {k(KeyKind::Ignored)}},
      // Function keys: ignored, except F11 and F12 with a modifier.
      {"\x1bOP", {k(KeyKind::Ignored)}},  {"\x1bOS", {k(KeyKind::Ignored)}},
      {"\x1b[15~", {k(KeyKind::Ignored)}}, {"\x1b[21~", {k(KeyKind::Ignored)}},
      {"\x1b[23~", {k(KeyKind::Ignored)}}, {"\x1b[24~", {k(KeyKind::Ignored)}},
      {"\x1b[1;2P", {k(KeyKind::Ignored)}}, {"\x1b[1;5R", {k(KeyKind::Ignored)}},
      {"\x1b[15;2~", {k(KeyKind::Ignored)}}, {"\x1b[13;5~", {k(KeyKind::Ignored)}},
      {"\x1b[23;2~", {k(KeyKind::Beep)}},  {"\x1b[23;5~", {k(KeyKind::Beep)}},
      {"\x1b[24;3~", {k(KeyKind::Beep)}},  {"\x1b[24;6~", {k(KeyKind::Beep)}},
      {"\x1b[Z", {k(KeyKind::Ignored)}},  // Shift-Tab
      {"\x1bO5D", {k(KeyKind::WordLeft)}}, // an old form: the modifier alone after SS3
      {"\x1bOM", {k(KeyKind::Enter)}},    // keypad Enter, application mode
      {"\x1bOp\x1bOk", {ch('0'), ch('+')}},
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, TmuxAndScreenSequences) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[1~", {k(KeyKind::Home)}},   {"\x1b[4~", {k(KeyKind::End)}},
      {"\x1b[1;5~", {k(KeyKind::Beep)}}, {"\x1b[4;5~", {k(KeyKind::DeleteToEnd)}},
  };
  // clang-format on
  expectAll(cases);
}

// What the kernel's console sent for each key (a Turkish Q keymap in Unicode
// mode), decoded as the Linux console's.
TEST(KeyDecoderTest, LinuxConsoleSequences) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x08", {k(KeyKind::Backspace)}},      {"\x7f", {k(KeyKind::Backspace)}},
      {"\x1b[3~", {k(KeyKind::Delete)}},      {"\x1b[2~", {k(KeyKind::Insert)}},
      {"\x1b[1~", {k(KeyKind::Home)}},        {"\x1b[4~", {k(KeyKind::End)}},
      {"\x1b[D", {k(KeyKind::Left)}},         {"\x1b[C", {k(KeyKind::Right)}},
      {"\x1b[A", {k(KeyKind::Beep)}},         {"\x1b[B", {k(KeyKind::Beep)}},
      {"\x1b[5~", {k(KeyKind::Ignored)}},     {"\x1b[6~", {k(KeyKind::Ignored)}},
      {"\x1b[17~", {k(KeyKind::Ignored)}},    {"\x1b[21~", {k(KeyKind::Ignored)}},  // F6, F10
      {"\x1b[23~", {k(KeyKind::Ignored)}},    {"\x1b[24~", {k(KeyKind::Ignored)}},  // F11, F12
      {"\x1b" "a", {k(KeyKind::Beep)}},        // Alt-a
      {"\xc3\xa7\xc4\xb1\xc4\xb0", {ch(0x87), ch(0x8D), ch(0x98)}},  // ç ı İ
      // Pause, and Ctrl-Pause, which sends the same: a key outside the table.
      {"\x1b[P" "x", {k(KeyKind::Ignored), ch('x')}},
      {"\x1b\x1b[P", {k(KeyKind::Ignored)}},
      // F1..F5, which also swallows an echoed function key.
      {"\x1b[[A" "x", {k(KeyKind::Ignored), ch('x')}},
      {"\x1b[[E" "x", {k(KeyKind::Ignored), ch('x')}},
      {"\x1b[[" "\x03", {k(KeyKind::Break)}},
      {"\x1b[25~", {k(KeyKind::Ignored)}},  // F13 (Shift-F3 on the console)
      {"\x1b\t", {k(KeyKind::Ignored)}},    // the console's Shift-Tab
  };
  // clang-format on
  expectAll(cases, kLinuxConsole);
}

// Only CSI P means another key on the Linux console; every other sequence of
// the usual shapes decodes alike in both families.
TEST(KeyDecoderTest, TheFamiliesDifferOnlyInCsiP) {
  const std::vector<std::string> parameters = {"",    "1",   "2",   "3",      "4",
                                               "1;2", "1;5", "2;3", "27;5;97"};
  int differences = 0;
  for (const std::string& prefix :
       {std::string("\x1b["), std::string("\x1bO"), std::string("\x1b\x1b[")}) {
    for (const std::string& parameter : parameters) {
      for (int final = 0x40; final <= 0x7E; ++final) {
        const std::string bytes = prefix + parameter + static_cast<char>(final);
        const std::string common = show(decode(bytes));
        const std::string console = show(decode(bytes, kLinuxConsole));
        if (common == console) continue;
        ++differences;
        EXPECT_TRUE(parameter.empty() && final == 'P' && prefix != "\x1bO")
            << "bytes: " << printable(bytes) << " common: " << common << " console: " << console;
      }
    }
  }
  EXPECT_EQ(differences, 1);  // CSI P: Del against Pause; Alt-Del is ignored in both
}

TEST(KeyDecoderTest, TheFamilyComesFromTerm) {
  struct TermCase {
    const char* term;
    KeyFamily family;
  };
  // clang-format off
  const std::vector<TermCase> cases = {
      {"linux", KeyFamily::LinuxConsole},      {"linux-16color", KeyFamily::LinuxConsole},
      {"linux-c-nc", KeyFamily::LinuxConsole}, {nullptr, KeyFamily::Common},
      {"", KeyFamily::Common},                 {"xterm-256color", KeyFamily::Common},
      {"st-256color", KeyFamily::Common},      {"Linux", KeyFamily::Common},
      {"linux2.6", KeyFamily::Common},         {"xterm-linux", KeyFamily::Common},
  };
  // clang-format on
  for (const TermCase& c : cases) {
    EXPECT_EQ(keyFamilyOf(c.term), c.family) << "TERM=" << (c.term ? c.term : "(none)");
  }
}

TEST(KeyDecoderTest, RxvtUnicodeSequences) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[7~", {k(KeyKind::Home)}},      {"\x1b[8~", {k(KeyKind::End)}},
      {"\x1bOd", {k(KeyKind::WordLeft)}},   {"\x1bOc", {k(KeyKind::WordRight)}},
      {"\x1bOa", {k(KeyKind::Ignored)}},    // Ctrl-Up
      {"\x1b[d", {k(KeyKind::Left)}},       {"\x1b[c", {k(KeyKind::Right)}},
      {"\x1b[a", {k(KeyKind::Beep)}},       // Shift-Up
      {"\x1b[7^", {k(KeyKind::Beep)}},      {"\x1b[8^", {k(KeyKind::DeleteToEnd)}},
      {"\x1b[6^", {k(KeyKind::Beep)}},      {"\x1b[5^", {k(KeyKind::Ignored)}},
      {"\x1b[7$", {k(KeyKind::Home)}},      {"\x1b[3$", {k(KeyKind::Delete)}},
      {"\x1b[23$", {k(KeyKind::Beep)}},     {"\x1b[24^", {k(KeyKind::Beep)}},
      {"\x1b[23@", {k(KeyKind::Beep)}},     {"\x1b[15^", {k(KeyKind::Ignored)}},
      // Alt comes as an ESC before the whole sequence.
      {"\x1b\x1b[23~", {k(KeyKind::Beep)}},  {"\x1b\x1b[D", {k(KeyKind::Ignored)}},
      {"\x1b\x1bOd", {k(KeyKind::Ignored)}},
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, StSequencesOfItsNormalKeypadMode) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[P", {k(KeyKind::Delete)}},        {"\x1b[4h", {k(KeyKind::Insert)}},
      {"\x1b[J", {k(KeyKind::DeleteToEnd)}},   // Ctrl-End
      {"\x1b[2K", {k(KeyKind::Delete)}},       // Shift-Del
      {"\x1b[M", {k(KeyKind::Ignored)}},       // Ctrl-Del
      {"\x1b[4l", {k(KeyKind::Insert)}},       // Shift-Ins
      {"\x1b[L", {k(KeyKind::Ignored)}},       // Ctrl-Ins
      {"\x1b[K", {k(KeyKind::End)}},           // Shift-End
      {"\x1b[2J", {k(KeyKind::Home)}},         // Shift-Home
      {"\x1b[H", {k(KeyKind::Home)}},          {"\x1b[4~", {k(KeyKind::End)}},
      // Other parameters are not st's keys: a modified F1, other modes.
      {"\x1b[1;2P", {k(KeyKind::Ignored)}},    {"\x1b[2P", {k(KeyKind::Ignored)}},
      {"\x1b[?4h", {k(KeyKind::Ignored)}},     {"\x1b[20h", {k(KeyKind::Ignored)}},
      {"\x1b[1J", {k(KeyKind::Ignored)}},      {"\x1b[1K", {k(KeyKind::Ignored)}},
      {"\x1b[3J", {k(KeyKind::Ignored)}},      {"\x1b[2M", {k(KeyKind::Ignored)}},
      {"\x1b\x1b[P", {k(KeyKind::Ignored)}},   // Alt-Del
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, CsiUKeysMapCtrlLettersToTheirControlBytes) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[105;5u", {k(KeyKind::Tab)}},     // Ctrl-I
      {"\x1b[109;5u", {k(KeyKind::Enter)}},   // Ctrl-M
      {"\x1b[99;5u", {k(KeyKind::Break)}},    // Ctrl-C
      {"\x1b[97;6u", {ch(0x01)}},             // Ctrl-Shift-A
      {"\x1b[93;5u", {k(KeyKind::Left)}},     // Ctrl-]
      {"\x1b[106;5u", {k(KeyKind::EndInsert)}}, // Ctrl-J
      {"\x1b[13u", {k(KeyKind::Enter)}},
      {"\x1b[27u", {k(KeyKind::Escape)}},
      {"\x1b[127u", {k(KeyKind::Backspace)}},
      {"\x1b[9;2u", {k(KeyKind::Ignored)}},   // Shift-Tab
      {"\x1b[97;3u", {k(KeyKind::Beep)}},     // Alt-A
      {"\x1b[97;7u", {k(KeyKind::Ignored)}},  // Ctrl-Alt-A
      {"\x1b[97u", {k(KeyKind::Ignored)}},
      {"\x1b[57399u", {k(KeyKind::Ignored)}}, // a keypad key of kitty
      {"\x1b[99;5:3u", {k(KeyKind::Ignored)}},  // a release of Ctrl-C
      {"\x1b[99;5:1u", {k(KeyKind::Break)}},    // its press
      {"\x1b[27;5;98~", {k(KeyKind::WordLeft)}},  // xterm modifyOtherKeys Ctrl-B
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, AltWithALetterBeepsAndOtherAltKeysAreIgnored) {
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b" "a", {k(KeyKind::Beep)}},
      {"\x1b" "Z", {k(KeyKind::Beep)}},
      {"\x1b" "\xC5\x9F", {k(KeyKind::Beep)}},           // Alt-ş
      {"\x1b" "1", {k(KeyKind::Ignored)}},
      {"\x1b" "\x7F", {k(KeyKind::Ignored)}},            // Alt-Backspace
      {"\x1b" "O", {k(KeyKind::Beep)}},                  // Alt-Shift-O, then silence
      {"\x1b" "[", {}},                                  // Alt-[, then silence
      {"\x1b\x1b" "O", {k(KeyKind::Escape), k(KeyKind::Beep)}},
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, ALoneEscIsDecidedOnlyByTheTimeout) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed(0x1B, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(keys);
  EXPECT_EQ(show(keys), "Escape");
  EXPECT_FALSE(decoder.pending());

  // ESC ESC: the first is the Esc key; the second waits for what follows.
  keys.clear();
  decoder.feed(0x1B, keys);
  decoder.feed(0x1B, keys);
  EXPECT_TRUE(keys.empty());  // it may start Alt with a sequence (rxvt)
  EXPECT_TRUE(decoder.pending());
  decoder.feed('x', keys);
  EXPECT_EQ(show(keys), "Escape Beep");

  keys.clear();
  decoder.feed(0x1B, keys);
  decoder.feed(0x1B, keys);
  decoder.feed(0x1B, keys);
  decoder.finish(keys);
  EXPECT_EQ(show(keys), "Escape Escape Escape");
}

TEST(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  const std::string flood = "\x1b[" + std::string(1000, '7') + "~";
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[38;5;196m" "a", {k(KeyKind::Ignored), ch('a')}},
      {"\x1b[?1;2$y" "a", {k(KeyKind::Ignored), ch('a')}},  // a mode report
      {"\x1b[12;40R" "a", {k(KeyKind::Ignored), ch('a')}},  // a cursor report
      {"\x1b[2 q" "a", {k(KeyKind::Ignored), ch('a')}},
      {"\x1b[200~" "ok" "\x1b[201~", {k(KeyKind::Ignored), ch('o'), ch('k'), k(KeyKind::Ignored)}},
      {"\x1b[1;2;3;4;5u" "a", {k(KeyKind::Ignored), ch('a')}},
      {"\x1bO2x" "a", {k(KeyKind::Ignored), ch('a')}},
      {flood + "b", {k(KeyKind::Ignored), ch('b')}},
      {"\x1b[1;5" "\x03", {k(KeyKind::Break)}},  // a control byte cuts a sequence
      {"\x1b[1;5", {}},                          // a sequence cut by the timeout
  };
  // clang-format on
  expectAll(cases);
}

TEST(KeyDecoderTest, ASequenceCutByTheTimeoutLeavesTheNextByteAlone) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char c : std::string("\x1b[1;5")) decoder.feed(static_cast<std::uint8_t>(c), keys);
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(keys);
  decoder.feed('C', keys);
  EXPECT_EQ(show(keys), show({ch('C')}));
}

TEST(KeyDecoderTest, SequencesSplitAcrossFeedsWaitForTheirRest) {
  const std::vector<Case> cases = {
      {"\x1b[1;5D", {k(KeyKind::WordLeft)}},
      {"\x1bOH", {k(KeyKind::Home)}},
      {"\x1b[[B", {k(KeyKind::Ignored)}},
      {"\x1b[24;2~", {k(KeyKind::Beep)}},
      {"\x1b[99;5u", {k(KeyKind::Break)}},
      {"\xF0\x9F\x98\x80", {k(KeyKind::Ignored)}},
      {"\xC4\x9F", {ch(0xA7)}},  // ğ
      {std::string("\xFF\x00\x00", 3), {k(KeyKind::Break)}},
  };
  for (const Case& c : cases) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      KeyDecoder decoder;
      std::vector<Key> keys;
      for (std::size_t i = 0; i < split; ++i)
        decoder.feed(static_cast<std::uint8_t>(c.bytes[i]), keys);
      EXPECT_TRUE(keys.empty()) << printable(c.bytes) << " split at " << split;
      EXPECT_TRUE(decoder.pending()) << printable(c.bytes) << " split at " << split;
      for (std::size_t i = split; i < c.bytes.size(); ++i) {
        decoder.feed(static_cast<std::uint8_t>(c.bytes[i]), keys);
      }
      EXPECT_FALSE(decoder.pending());
      EXPECT_EQ(show(keys), show(c.keys)) << printable(c.bytes) << " split at " << split;
    }
  }
}

TEST(KeyDecoderTest, LineFeedIsEnterOnlyForInputThatIsNotATerminal) {
  const KeyDecoder::Options file{.lineFeedIsEnter = true};
  struct LineCase {
    std::string bytes;
    KeyDecoder::Options options;
    std::vector<Key> keys;
  };
  const std::vector<LineCase> cases = {
      {"a\nb", {}, {ch('a'), k(KeyKind::EndInsert), ch('b')}},
      {"a\r\nb", {}, {ch('a'), k(KeyKind::Enter), k(KeyKind::EndInsert), ch('b')}},
      {"a\nb", file, {ch('a'), k(KeyKind::Enter), ch('b')}},
      {"a\r\nb\r\n", file, {ch('a'), k(KeyKind::Enter), ch('b'), k(KeyKind::Enter)}},
      {"\n\n", file, {k(KeyKind::Enter), k(KeyKind::Enter)}},
      {"\r\r\n", file, {k(KeyKind::Enter), k(KeyKind::Enter)}},
      {"\n\r", file, {k(KeyKind::Enter), k(KeyKind::Enter)}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(show(decode(c.bytes, c.options)), show(c.keys)) << printable(c.bytes);
  }
}

TEST(KeyDecoderTest, ABreakMarkedByParmrk) {
  // clang-format off
  const std::vector<Case> cases = {
      {std::string("\xFF\x00\x00", 3) + "a", {k(KeyKind::Break), ch('a')}},
      {"\xFF\xFF" "a", {ch('a')}},                          // a doubled FF
      {std::string("\xFF\x00" "x", 3) + "a", {ch('a')}},    // a byte with a parity error
  };
  // clang-format on
  expectAll(cases);
}

}  // namespace
}  // namespace tilkicano

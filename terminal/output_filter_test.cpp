// The filter of recorded output: each of the renderer's sequences passes,
// each other sequence and control byte is dropped whole, in any pieces, and
// whatever the renderer writes in a run passes unchanged.
#include "terminal/output_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/terminal_renderer.h"
#include "testing/testing.h"

namespace tilkicano {
namespace {

// Each piece alone, then the whole at every cut into two pieces and a byte
// at a time: always the same bytes out.
void expectFiltered(const std::string& in, const std::string& out) {
  OutputFilter whole;
  EXPECT_EQ(whole.take(in), out) << ::testing::PrintToString(in);
  for (std::size_t cut = 0; cut <= in.size(); ++cut) {
    OutputFilter filter;
    std::string got = filter.take(in.substr(0, cut));
    got += filter.take(in.substr(cut));
    EXPECT_EQ(got, out) << ::testing::PrintToString(in) << " cut at " << cut;
  }
  OutputFilter bytewise;
  std::string got;
  for (char byte : in) bytewise.feed(std::string_view(&byte, 1), got);
  EXPECT_EQ(got, out) << ::testing::PrintToString(in) << " a byte at a time";
}

TEST(OutputFilter, TheRenderersSequencesPass) {
  const std::vector<std::string> passing = {"\x1b[0;37;40m",
                                            "\x1b[0m",
                                            "\x1b[2J",
                                            "\x1b[r",
                                            "\x1b[1;24r",
                                            "\x1b[1;9999r",
                                            "\x1b[H",
                                            "\x1b[12H",
                                            "\x1b[1;80H",
                                            "\x1b[25;1H",
                                            "\x1b[A",
                                            "\x1b[3B",
                                            "\x1b[79C",
                                            "\x1b[2D",
                                            "\x1b[?25l",
                                            "\x1b[?25h",
                                            "\x1b[4 q",
                                            "\x1b[2 q",
                                            "\x1b[0 q",
                                            "\x1b[?2c",
                                            "\x1b[?4c",
                                            "\x1b[?0c",
                                            "\x1bM",
                                            "\x1b"
                                            "7",
                                            "\x1b"
                                            "8",
                                            "\x1b]12;rgb:aa/aa/aa\x1b\\",
                                            "\x1b]112\a",
                                            "\r",
                                            "\n",
                                            "\a",
                                            "Merhaba, dostum! ~",
                                            "ğüşıöç ĞÜŞİÖÇ ⌂ ☺ ░▒▓ \xf0\x9f\xa6\x8a"};
  for (const std::string& bytes : passing) expectFiltered("a" + bytes + "b", "a" + bytes + "b");
  for (const TerminalRenderer::Options options :
       {TerminalRenderer::Options{}, TerminalRenderer::Options{true, true},
        TerminalRenderer::Options{false, false}}) {
    const std::string restore = TerminalRenderer::restoreSequenceFor(options);
    expectFiltered(restore, restore);
  }
}

TEST(OutputFilter, EveryOtherSequenceAndControlByteIsDroppedWhole) {
  const std::vector<std::string> dropped = {
      "\x1b]52;c;aGVsbG8=\a",                   // the clipboard
      "\x1b]52;c;aGVsbG8=\x1b\\",               //
      "\x1b]0;a title\a",                       // the window's title
      "\x1b]2;a title\x1b\\",                   //
      "\x1b]8;;https://x.example/\x1b\\",       // a link
      "\x1b]12;red\a",                          // another cursor colour
      "\x1b]12;rgb:aa/aa/aa\a",                 // the right colour, another ending
      "\x1b]112\x1b\\",                         //
      "\x1b]4;1;rgb:ff/00/00\a",                //
      "\x1b]" + std::string(5000, 'x') + "\a",  // long
      "\x1bP$qm\x1b\\",                         // DECRQSS: the terminal would answer
      "\x1bP1;2|" + std::string(300, '1') + "\x1b\\",
      "\x1b_an APC\x1b\\",
      "\x1b^a PM\x1b\\",
      "\x1bXa SOS\x1b\\",
      "\x1b[21t",     // the title, answered on the input
      "\x1b[?2004h",  // bracketed paste
      "\x1b[6 q",
      "\x1b[1 q",
      "\x1b[5 q",
      "\x1b[3 q",  // other cursor shapes
      "\x1b[6n",
      "\x1b[c",
      "\x1b[>c",
      "\x1b[5i",
      "\x1b[?1049h",
      "\x1b[?1h",
      "\x1b[?1000h",
      "\x1b[31m",
      "\x1b[0;37;41m",
      "\x1b[2K",
      "\x1b[3J",
      "\x1b[01;5H",
      "\x1b[12345H",
      "\x1b[1;2;3H",
      "\x1b[?25;1h",
      "\x1b[" + std::string(100, '1') + "H",
      "\x1b"
      "c",
      "\x1b=",
      "\x1b>",
      "\x1b(0",
      "\x1b#8",
      "\x1b%G",
      "\x1b[1\x18",
      "\x1b]0;x\x1a",  // cut by CAN, SUB
      "\xc2\x9b"
      "6n",
      "\xc2\x9d"
      "0;t\a",
      "\xc2\x90q",  // C1 in UTF-8 (a CSI then text)
      "\x9b",
      "\x9d",
      "\x90",
      "\xff",
      "\xc3",
      "\xe2\x82",
      "\xed\xa0\x80",
      "\xc0\xaf",
      "\x08",
      "\t",
      "\x0e",
      "\x0f",
      "\x7f",
      "\x05",
      std::string(1, '\0')};
  // The C1 controls in UTF-8 are dropped as characters; what follows them is
  // plain text, which a terminal shows as text once the C1 is gone.
  for (const std::string& bytes : dropped) {
    std::string expected = "ab";
    if (bytes.rfind("\xc2\x9b", 0) == 0) expected = "a6nb";
    if (bytes.rfind("\xc2\x9d", 0) == 0) expected = "a0;t\ab";
    if (bytes.rfind("\xc2\x90", 0) == 0) expected = "aqb";
    expectFiltered("a" + bytes + "b", expected);
  }
  // Inside a sequence: a sequence that another ESC breaks off, and the
  // renderer's own after a dropped one.
  expectFiltered("\x1b]0;x\x1b[2J", "\x1b[2J");
  expectFiltered("\x1b[3\x1b[H", "\x1b[H");
  expectFiltered("\x1b\x1b[H", "\x1b[H");
  expectFiltered("\x1b[1\r2H", "\x1b[12H");  // a control inside a CSI is dropped
  expectFiltered("a\x1b", "a");              // a lone ESC at the end
  expectFiltered("a\x1b\rb", "a\rb");
}

struct Capture : ByteWriter {
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

TEST(OutputFilter, WhatTheRendererWritesPassesUnchanged) {
  for (const TerminalRenderer::Options options :
       {TerminalRenderer::Options{}, TerminalRenderer::Options{true, true},
        TerminalRenderer::Options{false, false}}) {
    Capture capture;
    TerminalRenderer renderer(capture, 80, 25, options);
    ScriptedKeyboard keyboard;
    Console console(renderer, keyboard);
    std::mt19937 gen(7);
    const std::string alphabet = "ab "_cp + "çğıİöşü"_cp + std::string("\x01\x1b\x7f\xfd\xff");
    console.clearScreen();
    for (int step = 0; step < 2000; ++step) {
      std::string text(gen() % 20, 'x');
      for (char& ch : text) ch = alphabet[gen() % alphabet.size()];
      switch (gen() % 6) {
        case 0: console.print(text); break;
        case 1: console.printLine(text); break;
        case 2:
          console.moveCursor(1 + static_cast<int>(gen() % 25), 1 + static_cast<int>(gen() % 80));
          break;
        case 3:
          console.screen().setCursor(gen() % 2 == 0,
                                     gen() % 2 ? CursorShape::Block : CursorShape::Underline);
          console.present();
          break;
        case 4:
          console.beep();
          console.present();
          break;
        case 5:
          if (gen() % 50 == 0) renderer.repaint();
          break;
      }
    }
    renderer.finish(console.screen());
    OutputFilter filter;
    std::string out;
    for (std::size_t at = 0; at < capture.text.size(); at += 61)
      filter.feed(std::string_view(capture.text).substr(at, 61), out);
    EXPECT_EQ(out, capture.text);
  }
}

}  // namespace
}  // namespace tilkicano

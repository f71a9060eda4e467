// What typing the persona's longest lines costs on the terminal: bytes per
// typed character and write calls per step, beside their limits.
#pragma once

namespace tilkicano::bench {

struct TypingFigures {
  int lines = 0;          // different lines
  int rounds = 0;         // times the whole set was typed
  long characters = 0;    // typed characters
  long steps = 0;         // typeLine steps (one per character)
  long scrolls = 0;       // scrolls of the text window meanwhile
  long programBytes = 0;  // bytes the renderer wrote while typing
  long glyphBytes = 0;    // the UTF-8 bytes of the typed glyphs alone
  long naiveBytes = 0;    // CR and the whole prefix again at every step
  long writes = 0;        // ByteWriter calls while typing
  long mostWritesInAStep = 0;
};

/// Types the set of lines through Persona::typeLine into a console whose
/// sink is a TerminalRenderer over a counting ByteWriter, starting at the
/// top of a cleared screen and going on long enough for the window to
/// scroll on most of them.
TypingFigures measureTyping();

}  // namespace tilkicano::bench

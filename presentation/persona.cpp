// The persona's voice: typed lines, waits, pauses and laughter.
#include <array>

#include "presentation/presentation.h"

namespace tilkicano {

void Persona::delayTicks(long ticks) {
  if (ticks > 0) waiter_.waitTicks(ticks);
}

void Persona::typeLine(std::string_view text) {
  for (std::size_t i = 1; i <= text.size(); ++i) {
    console_.printLine(text.substr(0, i));
    // Row first, then column: after the line end the column is 1, so the
    // cursor returns to the start of the row just written.
    const int row = console_.cursorRow() - 1;
    const int column = console_.cursorColumn();
    console_.moveCursor(row, column);
    delayTicks(random_.below(1000));
  }
  console_.newLine();
}

void Persona::pause() { delayTicks(random_.below(8000) + 1000); }

void Persona::laugh() {
  random_.reseed();
  const int r = random_.below(5) + 1;
  static const std::array<std::string, 6> lines = {
      std::string(),
      "eki!eki!eki!  köh!köh!köh! ayy nekadar neşeliyim!!"_cp,
      "neee? hahhahahahhahhhhayyyy!!  kafadan kopardım gene!!   hehe!"_cp,
      "he he he he..."_cp,
      "hahahaha!! ay ben ölmiiim emi!"_cp,
      "kah!keh!koh!küh!  hahahahaha!!! hihihihi!!  ve de  hohoho!"_cp,
  };
  typeLine(lines[static_cast<std::size_t>(r)]);
}

}  // namespace tilkicano

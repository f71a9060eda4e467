// The scripted conversation from the greeting to the last line. This header
// is the door of the conversation subsystem.
#pragma once

#include <string>
#include <string_view>

#include "stage/stage.h"

namespace tilkicano {

/// The whole program over the seams a platform provides: the screen sink,
/// the keyboard, the time of day and the waits. It wires the console, the
/// random source, the persona and the stage, and runs the conversation.
class Program {
 public:
  Program(ScreenSink& sink, Keyboard& keyboard, TimeOfDaySource& clock, Waiter& waiter,
          int width = 80, int height = 25);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Runs the conversation from the greeting: true when it reached its last
  /// line, false when it ended early (a break, the end of the input, an
  /// angry ending).
  bool run();

  Console& console() { return console_; }
  const Console& console() const { return console_; }
  RandomSource& random() { return random_; }
  Persona& persona() { return persona_; }
  DialogState& state() { return state_; }
  Stage& stage() { return stage_; }

 private:
  Console console_;
  RandomSource random_;
  Persona persona_;
  DialogState state_;
  Stage stage_;
};

/// Runs the whole script in its fixed order. Returns after the last line;
/// throws RunEnded when the run ends earlier (a break, the end of the input,
/// an angry ending).
void runConversation(Stage& stage);

// The sections, in the order the script calls them.

/// Reads the name once into the dialog state, scolds a rude one, remarks on a
/// long or very short one and echoes it.
void askName(Stage& stage);
/// Asks the age until it is 98 or less; two bands add a yes/no question.
void askAge(Stage& stage);
/// Asks the height until it is 209 or less.
void askHeight(Stage& stage);
/// Asks the weight once and mocks it.
void askWeight(Stage& stage);
/// Reseeds, pauses, and runs each of five asides whose own coin comes up 1.
void runAsides(Stage& stage);
/// Offers a nickname from the name's first letters, reacts, laughs and asks
/// the user how they are.
void askNickname(Stage& stage);
/// Asks whether the user is well; one of three reactions to a yes or a no.
void askMood(Stage& stage);
/// Asks whether the user is a student; a no may lead to the occupation.
void askSchool(Stage& stage);
/// Reads the occupation and reacts by the first matching keyword row.
void askOccupation(Stage& stage);
/// Asks the hometown and mocks it by the vowels at its end.
void askHometown(Stage& stage);
/// Says good-bye with a suffix that follows the vowels at the end of the name.
void sayFarewell(Stage& stage);

/// The last three characters of a text, the whole text when it is shorter.
std::string endingLetters(std::string_view text);

}  // namespace tilkicano

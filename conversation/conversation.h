// The scripted conversation from the greeting to the last line. This header
// is the door of the conversation subsystem.
#pragma once

#include <string>
#include <string_view>

#include "conversation/dialog_state.h"

namespace tilkicano {

/// Runs the whole script in its fixed order. Returns after the last line;
/// throws RunEnded when the run ends earlier (a break, the end of the input,
/// an angry ending).
void runConversation(Stage& stage);

// The sections, in the order the script calls them.
void askName(Stage& stage);
void askAge(Stage& stage);
void askHeight(Stage& stage);
void askWeight(Stage& stage);
void runAsides(Stage& stage);
void askNickname(Stage& stage);
void askMood(Stage& stage);
void askSchool(Stage& stage);
void askOccupation(Stage& stage);
void askHometown(Stage& stage);
void sayFarewell(Stage& stage);

/// The last three characters of a text, the whole text when it is shorter.
std::string endingLetters(std::string_view text);

}  // namespace tilkicano

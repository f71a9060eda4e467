// The script and its sections, inside the conversation room: the script
// (run_conversation.cpp) calls them in order, and the tests run them one by
// one. Each one's contract stands above its definition, in the file named
// after it.
#pragma once

#include <string>
#include <string_view>

#include "stage/stage.h"

namespace tilkicano {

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

// Shared by the hometown remarks and the good-bye.
std::string endingLetters(std::string_view text);

}  // namespace tilkicano

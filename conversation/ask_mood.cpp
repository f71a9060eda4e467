#include "conversation/conversation.h"
namespace tilkicano {
void askMood(Stage&) {}
}  // namespace tilkicano

#include "conversation/conversation.h"
namespace tilkicano {
void askOccupation(Stage&) {}
}  // namespace tilkicano

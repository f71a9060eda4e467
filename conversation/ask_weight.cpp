#include "conversation/conversation.h"
namespace tilkicano {
void askWeight(Stage&) {}
}  // namespace tilkicano

#include "conversation/conversation.h"
namespace tilkicano {
void askAge(Stage&) {}
}  // namespace tilkicano

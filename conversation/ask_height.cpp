#include "conversation/conversation.h"
namespace tilkicano {
void askHeight(Stage&) {}
}  // namespace tilkicano

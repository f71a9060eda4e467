#include "conversation/conversation.h"
namespace tilkicano {
void askHometown(Stage&) {}
}  // namespace tilkicano

#include "conversation/conversation.h"
namespace tilkicano {
void askNickname(Stage&) {}
}  // namespace tilkicano

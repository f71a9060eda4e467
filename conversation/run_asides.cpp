#include "conversation/conversation.h"
namespace tilkicano {
void runAsides(Stage&) {}
}  // namespace tilkicano

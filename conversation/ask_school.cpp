#include "conversation/conversation.h"
namespace tilkicano {
void askSchool(Stage&) {}
}  // namespace tilkicano

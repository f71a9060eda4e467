#include "conversation/conversation.h"
namespace tilkicano {
void sayFarewell(Stage&) {}
}  // namespace tilkicano

#include "conversation/conversation.h"
namespace tilkicano {
void askName(Stage& stage) { stage.state.name = stage.console.readLine(""); }
}  // namespace tilkicano

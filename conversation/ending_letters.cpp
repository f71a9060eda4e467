#include "conversation/conversation.h"
namespace tilkicano {
std::string endingLetters(std::string_view text) {
  return std::string(text.size() > 3 ? text.substr(text.size() - 3) : text);
}
}  // namespace tilkicano

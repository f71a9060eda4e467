/*
 * Queues bursts and ready-made keys in one order, and decodes a burst only when a read finds no
 * decoded key waiting.
 */
#include "console/memory_terminal.h"

#include "console/key_decoder.h"

namespace tilkicano {

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view bytes) {
  Item item;
  item.bytes = std::string(bytes);
  items_.push_back(std::move(item));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::press(Key key) {
  Item item;
  item.isKey = true;
  item.key = key;
  items_.push_back(std::move(item));
  return *this;
}

std::optional<Key> ScriptedKeyboard::readKey() {
  // A burst that decodes to no key must not pass for the end of the input, so the next item is
  // tried.
  while (ready_.empty() && !items_.empty()) {
    Item item = std::move(items_.front());
    items_.pop_front();
    if (item.isKey) {
      ready_.push_back(item.key);
      continue;
    }
    // A new decoder for each burst: no unfinished sequence reaches into the next.
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (char c : item.bytes) decoder.feed(static_cast<std::uint8_t>(c), keys);
    decoder.timeout(keys);
    ready_.insert(ready_.end(), keys.begin(), keys.end());
  }
  if (ready_.empty()) return std::nullopt;
  Key key = ready_.front();
  ready_.pop_front();
  return key;
}

}  // namespace tilkicano

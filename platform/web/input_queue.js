// The type-ahead the page keeps for the program: the key events typed, one
// byte array per event, oldest first, until the program takes them. The
// program takes at most as many bytes as its read holds, so a long paste
// goes in several takes, and it learns when a take held an event's last
// byte (the end of an event counts as the silence after a key). Like a
// terminal's full input buffer, the queue drops an event that would take it
// beyond its cap.
'use strict';

class InputQueue {
  static MAX_BYTES = 65536;

  constructor(maxBytes = InputQueue.MAX_BYTES) {
    this.maxBytes = maxBytes;
    this.events = [];
    this.offset = 0; // bytes of events[0] already taken
    this.queued = 0; // bytes not taken yet
  }

  get empty() {
    return this.events.length === 0;
  }

  /// Queues one event; false when it is empty or would pass the cap.
  push(bytes) {
    if (bytes.length === 0 || this.queued + bytes.length > this.maxBytes) return false;
    this.events.push(bytes);
    this.queued += bytes.length;
    return true;
  }

  /// At most `capacity` bytes of the oldest event, and whether they end it.
  take(capacity) {
    const event = this.events[0];
    if (event === undefined) return { bytes: new Uint8Array(0), last: false };
    const bytes = event.subarray(this.offset, this.offset + Math.max(capacity, 0));
    this.offset += bytes.length;
    this.queued -= bytes.length;
    const last = this.offset >= event.length;
    if (last) {
      this.events.shift();
      this.offset = 0;
    }
    return { bytes, last };
  }

  clear() {
    this.events.length = 0;
    this.offset = 0;
    this.queued = 0;
  }
}

if (typeof module === 'object') module.exports = { InputQueue };

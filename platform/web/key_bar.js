// The keys a phone's on-screen keyboard lacks, as a terminal sends them. The
// bar's Ctrl is sticky: it changes the next key, from the bar or from the
// on-screen keyboard, and is then released. Ctrl with the arrows moves by
// words and with End deletes to the end of the line (the modified cursor
// keys, CSI 1;5 ...), with a letter it gives that letter's control byte.
'use strict';

const KEY_BAR_KEYS = {
  esc: { plain: '\x1b' },
  tab: { plain: '\t' },
  ins: { plain: '\x1b[2~' },
  del: { plain: '\x1b[3~' },
  home: { plain: '\x1b[H' },
  end: { plain: '\x1b[F', ctrl: '\x1b[1;5F' },
  left: { plain: '\x1b[D', ctrl: '\x1b[1;5D' },
  right: { plain: '\x1b[C', ctrl: '\x1b[1;5C' },
  'ctrl-c': { plain: '\x03' },
};

class KeyBarState {
  constructor() {
    this.ctrl = false;
  }

  /// Arms or releases the sticky Ctrl; returns whether it is armed.
  toggleCtrl() {
    this.ctrl = !this.ctrl;
    return this.ctrl;
  }

  /// The bytes of the bar's key `name`, with the sticky Ctrl if armed.
  keyBytes(name) {
    const key = KEY_BAR_KEYS[name];
    const ctrl = this.ctrl;
    this.ctrl = false;
    return (ctrl && key.ctrl) || key.plain;
  }

  /// What typed text becomes: with the sticky Ctrl armed, a single ASCII
  /// letter gives its control byte (a or A: 0x01); other text is unchanged
  /// and releases the Ctrl too.
  typed(text) {
    if (!this.ctrl) return text;
    this.ctrl = false;
    return /^[A-Za-z]$/.test(text) ? String.fromCharCode(text.toUpperCase().charCodeAt(0) - 64) : text;
  }
}

if (typeof module === 'object') module.exports = { KEY_BAR_KEYS, KeyBarState };

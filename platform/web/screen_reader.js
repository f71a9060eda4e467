// The page for a player who cannot see the screen.
//
// The conversation log: the program hands the page its plain transcript as
// it grows (each line once it is finished, a question's prompt when the
// program starts waiting for the answer, the answer once it is sent), and the
// log, a polite live region, adds each piece once as an element of its own.
// Heard in order, the log is the transcript the program writes when its
// output is not a terminal: each element is one line, or the start of a line
// (a prompt, data-open) whose rest (the answer) is the next element. The
// program's few English words are marked as English.
//
// The keys: the first Tab of a conversation, before any key has gone to the
// program, goes to the screen-reader switch; with the switch on, Tab and
// Shift-Tab move the focus as on any page (the line editor's Tab is given up
// there); F2, which the program ignores, always leaves the terminal for the
// switch. The switch is remembered. With it on, the end of a conversation
// moves the focus to the button that starts the next one; the end is
// announced either way.
//
// The answer field (the terminal's text area) is labelled with what it is
// for and holds the answer as the program's line editor shows it, with the
// caret at the cursor; it is empty once the answer is sent.
'use strict';

/// The English texts of the program, whole lines, and the mark of a break.
const ENGLISH_LINES = new Set(['Redo from start', 'Type mismatch', 'Overflow']);
const BREAK_MARK = '*Break*';

class ConversationLog {
  constructor(element) {
    this.element = element;
    this.open = false; // the last element is a prompt whose answer is to come
  }

  /// Adds the transcript's next text: one element for each line, or piece of
  /// a line, in it.
  write(text) {
    let rest = text;
    while (rest.length > 0) {
      const end = rest.indexOf('\n');
      if (end < 0) {
        this.add(rest, true);
        break;
      }
      this.add(rest.slice(0, end), false);
      rest = rest.slice(end + 1);
    }
  }

  add(text, open) {
    const entry = document.createElement('div');
    if (this.open) entry.className = 'answer';
    if (open) entry.dataset.open = '';
    if (ENGLISH_LINES.has(text)) {
      entry.lang = 'en';
      entry.textContent = text;
    } else {
      const mark = text.indexOf(BREAK_MARK);
      if (mark < 0) {
        entry.textContent = text;
      } else {
        const english = document.createElement('span');
        english.lang = 'en';
        english.textContent = BREAK_MARK;
        entry.append(text.slice(0, mark), english, text.slice(mark + BREAK_MARK.length));
      }
    }
    this.open = open;
    this.element.append(entry);
  }

  clear() {
    this.element.replaceChildren();
    this.open = false;
  }
}

const SWITCH_KEY = 'tilkicano.screenReader';

/// Sets up the log, the keys and the answer field; returns the hooks the
/// page calls: log(text), answer(text, caret), keySent(), begun(), ended().
function installScreenReader({ term, readerSwitch, newConversation, log, status }) {
  const conversation = new ConversationLog(log);
  let typed = false; // a key of this conversation has gone to the program

  try {
    readerSwitch.checked = localStorage.getItem(SWITCH_KEY) === 'on';
  } catch {
    // No storage here: the switch starts off.
  }
  readerSwitch.addEventListener('change', () => {
    try {
      localStorage.setItem(SWITCH_KEY, readerSwitch.checked ? 'on' : 'off');
    } catch {
      // Not remembered, then.
    }
  });

  const plain = (event) => !event.ctrlKey && !event.altKey && !event.metaKey;
  term.attachCustomKeyEventHandler((event) => {
    if (event.key === 'F2' && plain(event) && !event.shiftKey) {
      if (event.type === 'keydown') {
        event.preventDefault();
        readerSwitch.focus();
      }
      return false;
    }
    if (event.key === 'Tab' && plain(event) && (readerSwitch.checked || !typed)) {
      // The browser moves the focus; before the first key, Tab goes
      // straight to the switch.
      if (event.type === 'keydown' && !readerSwitch.checked && !event.shiftKey) {
        event.preventDefault();
        readerSwitch.focus();
      }
      return false;
    }
    return true;
  });

  const field = term.textarea;
  field.setAttribute('aria-label', 'Cevabınız / Your answer');
  let composing = false;
  let wanted = null;
  const showAnswer = () => {
    if (wanted === null || composing) return;
    field.value = wanted.text;
    if (document.activeElement === field) field.setSelectionRange(wanted.caret, wanted.caret);
    wanted = null;
  };
  field.addEventListener('compositionstart', () => (composing = true));
  field.addEventListener('compositionend', () => {
    composing = false;
    setTimeout(showAnswer, 0);
  });

  return {
    log: (text) => conversation.write(text),
    /// The answer as the line editor shows it; shown after the terminal's
    /// own handling of the key that changed it.
    answer(text, caret) {
      wanted = { text, caret };
      setTimeout(showAnswer, 0);
    },
    keySent: () => (typed = true),
    begun() {
      conversation.clear();
      status.textContent = '';
      typed = false;
    },
    ended() {
      status.replaceChildren();
      const tr = document.createElement('span');
      tr.lang = 'tr';
      tr.textContent = 'Konuşma bitti.';
      const en = document.createElement('span');
      en.lang = 'en';
      en.textContent = 'The conversation is over.';
      status.append(tr, ' ', en);
      if (readerSwitch.checked) newConversation.focus();
    },
  };
}

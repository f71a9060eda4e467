// The page for a player who cannot see the screen.
//
// The conversation log: the program hands the page its plain transcript as
// it grows (each line once it is finished, a question's prompt when the
// program starts waiting for the answer, the answer once it is sent), and the
// log, a polite live region, adds each piece once as text inserted into the
// region itself (each line ended by a line break), which is what screen
// readers speak in every engine; a new element for each line is not spoken
// by some (Orca with Chromium). The region has no name of its own, which a
// reader would speak before every line: the heading before it names it.
//
// What a reader speaks is shaped by how it treats live text:
// - a bare prompt ("? ") would be spoken as the name of the character, so it
//   is held and comes with its answer, "? ali", once the answer is sent;
//   a prompt with text before it ("(e/h)? ") comes as it is;
// - a reader drops the live text it has not yet spoken when a key is
//   pressed, and the Enter that sends an answer is followed at once by its
//   echo, so the log holds what comes within a moment of a key until that
//   moment has passed; the same at load, when the reader is busy with the
//   page itself;
// - two equal texts in a row are taken for one, so a line equal to the one
//   before it is added with a line break before it (heard the same).
// Heard in order, the log is the transcript the program writes when its
// output is not a terminal. The program's English texts are kept, as the
// program hands them over, to mark the status line's English; readers that
// take the language of live text from its element get the log's own
// language (Orca takes none).
//
// The keys: the first Tab of a conversation, before any key has gone to the
// program, goes to the screen-reader switch; with the switch on, Tab and
// Shift-Tab move the focus as on any page (the line editor's Tab is given up
// there); F2, which the program ignores, always leaves the terminal for the
// switch. The switch is remembered. With it on, the end of a conversation
// moves the focus to the button that starts the next one, once the end has
// had time to be heard; the end is announced either way.
//
// The answer field (the terminal's text area) is labelled with what it is
// for, described by the page's note on the switch and F2 (so that a reader
// says it when the field takes the focus at load), and holds the answer as
// the program's line editor shows it, with the caret at the cursor; it is
// empty once the answer is sent. It sits in an application region, where
// readers pass the keys to the page instead of taking letters for their own
// commands.
'use strict';

/// How long after a key, and after the page's load, the log holds what comes.
const KEY_HOLD_MS = 500;
const LOAD_HOLD_MS = 3000;
/// About how long a reader takes to speak a character, to let the end be
/// heard before the focus moves (a focus change silences the reader).
const SPEECH_MS_PER_CHARACTER = 70;
const MOST_END_WAIT_MS = 30000;

/// One piece of a line as an element of its own: a table of one cell, the
/// one kind of element whose arrival Orca speaks in Chromium (and Firefox).
function piece(...content) {
  const table = document.createElement('div');
  table.setAttribute('role', 'table');
  const row = document.createElement('div');
  row.setAttribute('role', 'row');
  const cell = document.createElement('span');
  cell.setAttribute('role', 'cell');
  cell.append(...content);
  row.append(cell);
  table.append(row);
  return table;
}

/// The first text of each line of the log: a blank (kept as it is by the
/// log's style), so that the line's text node is in the accessibility tree
/// before the line's words are added to it.
const BLANK = ' ';
/// Between two pieces added at once, for the tree to take in each.
const STEP_MS = 40;

class ConversationLog {
  constructor(element) {
    this.element = element;
    this.element.replaceChildren();
    this.newLine();
    this.open = false; // the last piece is a prompt whose answer is to come
    this.held = ''; // a bare prompt, to come with its answer
    this.queue = [];
    this.holdUntil = 0;
    this.timer = null;
    this.last = '';
    this.spoken = 0; // characters added since the last key
  }

  /// Takes the transcript's next text: each line, or piece of a line, in it.
  write(text) {
    let rest = text;
    while (rest.length > 0) {
      const end = rest.indexOf('\n');
      if (end < 0) {
        this.piece(rest, true);
        break;
      }
      this.piece(rest.slice(0, end), false);
      rest = rest.slice(end + 1);
    }
    this.deliverSoon();
  }

  piece(text, open) {
    if (open && !this.open && text.trim() === '?') {
      this.held = text;
      this.open = true;
      return;
    }
    const whole = this.held + text;
    this.held = '';
    this.queue.push({ text: whole, lineEnd: !open });
    this.open = open;
  }

  /// Holds what comes for a moment from now.
  hold(ms) {
    this.holdUntil = Math.max(this.holdUntil, performance.now() + ms);
    this.spoken = 0;
    this.deliverSoon();
  }

  deliverSoon() {
    if (this.timer !== null || this.queue.length === 0) return;
    const wait = Math.max(0, this.holdUntil - performance.now());
    this.timer = setTimeout(() => {
      this.timer = null;
      if (performance.now() < this.holdUntil) this.deliverSoon();
      else this.deliver();
    }, wait);
  }

  /// Adds the queue's next piece, and the rest one at a time after it, so
  /// that each goes into an element already in the accessibility tree.
  deliver() {
    const next = this.queue.shift();
    if (next === undefined) return;
    if (next.then) {
      next.then();
    } else {
      const { text, lineEnd } = next;
      let added = text;
      if (text.trim() !== '') {
        this.spoken += text.length;
        this.line.append(piece(added));
      }
      if (lineEnd) this.newLine();
    }
    if (this.queue.length > 0) {
      this.timer = setTimeout(() => {
        this.timer = null;
        if (performance.now() < this.holdUntil) this.deliverSoon();
        else this.deliver();
      }, STEP_MS);
    }
  }

  /// The element for the next line: a blank, which a reader does not speak,
  /// that its text is added to.
  newLine() {
    this.line = this.element;
  }

  /// The log's text as it stands: the transcript, each line in an element
  /// of its own after a blank (and after a line break when it is equal to
  /// the one before it).
  get lines() {
    return [...this.element.children].map((line) => line.textContent.slice(BLANK.length));
  }

  /// How long the reader may still be speaking what was added.
  speakingMs() {
    return Math.min(MOST_END_WAIT_MS, this.spoken * SPEECH_MS_PER_CHARACTER);
  }

  /// Runs `then` once everything before it is added.
  finish(then) {
    if (this.held) this.queue.push({ text: this.held, lineEnd: false });
    this.held = '';
    this.queue.push({ then });
    this.deliverSoon();
  }

  clear() {
    clearTimeout(this.timer);
    this.timer = null;
    this.element.replaceChildren();
    this.newLine();
    this.queue = [];
    this.open = false;
    this.held = '';
    this.last = '';
    this.spoken = 0;
  }
}

const SWITCH_KEY = 'tilkicano.screenReader';

/// Sets up the log, the keys and the answer field; returns the hooks the
/// page calls: log(text), answer(text, caret), keySent(), begun(), ended().
function installScreenReader({ term, readerSwitch, newConversation, log, note }) {
  const conversation = new ConversationLog(log);
  let english = { lines: new Set(), breakMark: null }; // as the program hands them over
  // Every key, the program's or the page's, makes a reader drop what it has
  // not yet spoken.
  document.addEventListener('keydown', () => conversation.hold(KEY_HOLD_MS), { capture: true });
  conversation.hold(LOAD_HOLD_MS);
  let endTimer = null;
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
  if (note) field.setAttribute('aria-describedby', note.id);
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
    /// The program's English texts: its whole lines and the mark of a break.
    english(lines, breakMark) {
      english = { lines: new Set(lines), breakMark };
    },
    /// The English texts of `text`, for tests and tools.
    isEnglish: (text) => english.lines.has(text) || (english.breakMark !== null && text.includes(english.breakMark)),
    /// The answer as the line editor shows it; shown after the terminal's
    /// own handling of the key that changed it.
    answer(text, caret) {
      wanted = { text, caret };
      setTimeout(showAnswer, 0);
    },
    keySent: () => (typed = true),
    begun() {
      clearTimeout(endTimer);
      conversation.clear();
      typed = false;
    },
    /// The end: the log's last lines, then the end's own line, and with the switch
    /// on the focus on the next conversation's button once they have had
    /// time to be heard; a key pressed before then moves it at once.
    ended() {
      const announce = () => {
        const tr = document.createElement('span');
        tr.lang = 'tr';
        tr.textContent = 'Konuşma bitti.';
        const en = document.createElement('span');
        en.lang = 'en';
        en.textContent = 'The conversation is over.';
        log.append(piece(tr, ' ', en));
        if (!readerSwitch.checked) return;
        const field = document.activeElement;
        const moveFocus = () => {
          clearTimeout(endTimer);
          document.removeEventListener('keydown', early, { capture: true });
          if (document.activeElement === field) newConversation.focus();
        };
        const early = (event) => {
          if (event.key === 'Tab' || document.activeElement !== field) return;
          event.preventDefault();
          moveFocus();
        };
        document.addEventListener('keydown', early, { capture: true });
        endTimer = setTimeout(moveFocus, conversation.speakingMs() + 1000);
      };
      conversation.finish(announce);
    },
  };
}

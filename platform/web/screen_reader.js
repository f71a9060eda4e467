// The page for a player who cannot see the screen.
//
// The conversation log: the program hands the page its plain transcript as
// it grows (each line once it is finished, a question's prompt when the
// program starts waiting for the answer, the answer once it is sent), and the
// log, a polite live region, adds each piece once as an element of its own.
// Heard in order, the log is that transcript, its blank lines left out. The
// region has no name of its own, which a reader would speak before every
// line: the heading before it names it.
//
// What a reader speaks is shaped by how it treats live regions (measured
// with Orca in Firefox and Chromium):
// - each piece is a table of one cell, the one new element Orca speaks in
//   Chromium (see piece() below);
// - a bare prompt ("? ") would be spoken as the name of the character, so it
//   is held and comes with its answer, "? ali", once the answer is sent (an
//   empty answer to it is left out);
//   a prompt with text before it ("(e/h)? ") comes as it is;
// - a reader drops what it has not yet spoken when a key is pressed, and
//   the Enter that sends an answer is followed at once by its echo, so the
//   log holds what comes within a moment of any key until that moment has
//   passed; the same at load, while the reader presents the page itself;
// - pieces that come at once are added a moment apart, each its own message.
// The program's English lines and its mark of a break, as the program hands
// them over, are marked as English (Orca speaks live text in the page's
// language whatever its mark; other readers follow the mark).
//
// The keys: the first Tab of a conversation, before any key has gone to the
// program, goes to the screen-reader switch; with the switch on, Tab and
// Shift-Tab move the focus as on any page (the line editor's Tab is given up
// there); F2, which the program ignores, always leaves the terminal for the
// switch. The switch is remembered. With it on, the end of a conversation
// moves the focus to the button that starts the next one, once the end has
// had time to be heard; the end is announced either way.
//
// The page's note on the switch and F2 is the log's first piece, so that a
// reader says it at load. The answer field (the terminal's text area) is
// labelled with what it is for, and holds the answer as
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
const SPEECH_MS_PER_CHARACTER = 90;
const MOST_END_WAIT_MS = 30000;

/// One piece of the log: a table of one cell, the one kind of element whose
/// arrival Orca speaks in Chromium as well as in Firefox (in Chromium it
/// passes over every other new element of a live region, and over new text
/// in an old one). `open`: the line goes on in the next piece.
function piece(open, lang, ...content) {
  const table = document.createElement('div');
  table.setAttribute('role', 'table');
  if (open) table.dataset.open = '';
  const row = document.createElement('div');
  row.setAttribute('role', 'row');
  const cell = document.createElement('span');
  cell.setAttribute('role', 'cell');
  if (lang) cell.lang = lang;
  cell.append(...content);
  row.append(cell);
  table.append(row);
  return table;
}

/// Between two pieces added at once, so that a reader takes each as a
/// message of its own.
const STEP_MS = 40;

class ConversationLog {
  constructor(element) {
    this.element = element;
    this.english = { lines: new Set(), breakMark: null };
    this.holdUntil = 0;
    this.clear();
  }

  /// Takes the transcript's next text: each line, or piece of a line, in it.
  write(text) {
    let rest = text;
    while (rest.length > 0) {
      const end = rest.indexOf('\n');
      if (end < 0) {
        this.take(rest, true);
        break;
      }
      this.take(rest.slice(0, end), false);
      rest = rest.slice(end + 1);
    }
    this.deliverSoon();
  }

  take(text, open) {
    if (open && !this.open && text.trim() === '?') {
      this.held = text;
      this.open = true;
      return;
    }
    const whole = this.held + text;
    this.held = '';
    this.open = open;
    // A blank line is silence, and so is an empty answer to a bare prompt.
    if (whole.trim() !== '' && whole.trim() !== '?') this.queue.push({ text: whole, open });
  }

  /// Holds what comes for a moment from now.
  hold(ms) {
    this.holdUntil = Math.max(this.holdUntil, performance.now() + ms);
    this.speechEnd = 0;
    this.deliverSoon();
  }

  deliverSoon() {
    if (this.timer !== null || this.queue.length === 0) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      if (performance.now() < this.holdUntil) this.deliverSoon();
      else this.deliver();
    }, Math.max(0, this.holdUntil - performance.now()));
  }

  /// Adds the queue's next piece, and the rest one at a time after it.
  deliver() {
    const next = this.queue.shift();
    if (next === undefined) return;
    if (next.then) {
      next.then();
    } else {
      this.speak(next.text);
      this.element.append(this.pieceOf(next.text, next.open));
    }
    if (this.queue.length > 0) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.deliverSoon();
      }, STEP_MS);
    }
  }

  /// The piece of `text`, its English marked.
  pieceOf(text, open) {
    const { lines, breakMark } = this.english;
    if (lines.has(text.trim())) return piece(open, 'en', text);
    const mark = breakMark === null ? -1 : text.indexOf(breakMark);
    if (mark < 0) return piece(open, null, text);
    const english = document.createElement('span');
    english.lang = 'en';
    english.textContent = breakMark;
    return piece(open, null, text.slice(0, mark), english, text.slice(mark + breakMark.length));
  }

  /// Runs `then` once everything before it is added.
  finish(then) {
    if (this.held) this.queue.push({ text: this.held, open: true });
    this.held = '';
    this.queue.push({ then });
    this.deliverSoon();
  }

  /// Adds a piece of its own (the end's line) at once.
  announce(...content) {
    const added = piece(false, null, ...content);
    this.speak(added.textContent);
    this.element.append(added);
  }

  /// Counts `text` into the time a reader takes to speak what it was given
  /// since the last key.
  speak(text) {
    const now = performance.now();
    this.speechEnd = Math.max(this.speechEnd, now) + text.length * SPEECH_MS_PER_CHARACTER;
  }

  /// About how long the reader may still be speaking.
  speakingMs() {
    return Math.min(MOST_END_WAIT_MS, Math.max(0, this.speechEnd - performance.now()));
  }

  clear() {
    clearTimeout(this.timer);
    this.timer = null;
    this.element.replaceChildren();
    this.queue = [];
    this.open = false; // the last piece is a prompt whose answer is to come
    this.held = ''; // a bare prompt, to come with its answer
    this.speechEnd = 0; // when the reader is done with what it was given
  }
}

const SWITCH_KEY = 'tilkicano.screenReader';

/// Sets up the log, the keys and the answer field; returns the hooks the
/// page calls: log(text), answer(text, caret), keySent(), begun(), ended().
function installScreenReader({ term, readerSwitch, newConversation, log, note }) {
  const conversation = new ConversationLog(log);
  // Every key, the program's or the page's, makes a reader drop what it has
  // not yet spoken.
  document.addEventListener('keydown', () => conversation.hold(KEY_HOLD_MS), { capture: true });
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
      conversation.english = { lines: new Set(lines), breakMark };
    },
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
      // First the note on the switch and F2, a moment after the reader has
      // presented the page (or the new conversation).
      if (note) conversation.queue.push({ text: note.textContent.replace(/\s+/g, ' ').trim(), open: false });
      conversation.hold(LOAD_HOLD_MS);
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
        conversation.announce(tr, ' ', en);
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
        endTimer = setTimeout(moveFocus, conversation.speakingMs() + 500);
      };
      conversation.finish(announce);
    },
  };
}

/// The replay's log, for a reader: the lines of a recording as it plays,
/// read from the replay's terminal once each is finished (a line feed), and
/// at each question (the recording's marker) the prompt as it waits, so that
/// a played recording is heard as the conversation was. Jumps are not
/// heard; the log goes on from where the playing resumes.
function followReplay(element) {
  const heard = new ConversationLog(element);
  let prompt = null; // the prompt of the question that waits, once heard
  let feeds = 0; // line feeds played since the last look
  let markedAt = -1; // how many of them came before a question's marker
  let looking = false;
  const rowText = (term, row) => term.buffer.active.getLine(term.buffer.active.viewportY + row)?.translateToString(true) ?? '';
  // The row's start up to its last "? ": the prompt, without the answer
  // typed after it.
  const promptOf = (text) => text.slice(0, text.lastIndexOf('? ') + 2);
  // Once the terminal has parsed what was played: the rows finished, the
  // prompt of a question among them or still waiting.
  // The counts are taken when the look is asked for, and the look reads the
  // rows once the output before it is parsed: events played meanwhile, whose
  // output comes after, are the next look's.
  const look = (term) => {
    const counted = feeds;
    const marked = markedAt;
    feeds = 0;
    markedAt = -1;
    looking = false;
    term.write('', () => {
      const buffer = term.buffer.active;
      const first = Math.max(0, buffer.cursorY - counted);
      const promptRow = marked < 0 ? -1 : first + marked;
      let text = '';
      for (let row = first; row <= buffer.cursorY; ++row) {
        let line = rowText(term, row);
        if (row === promptRow) {
          prompt = promptOf(line);
          text += prompt;
        }
        if (row === buffer.cursorY) break;
        if (prompt !== null && line.startsWith(prompt)) line = line.slice(prompt.length);
        prompt = null;
        text += `${line}\n`;
      }
      heard.write(text);
    });
  };
  /// Called by the player for each event it plays (not for those a jump
  /// passes over), before the event's output is written.
  return (term, event) => {
    if (event.code === 'm') markedAt = feeds;
    else if (event.code === 'o') feeds += event.data.split('\n').length - 1;
    else return;
    if (!looking) {
      looking = true;
      setTimeout(() => look(term));
    }
  };
}
window.tilkicanoReplayHeard = followReplay(document.getElementById('replay-log'));

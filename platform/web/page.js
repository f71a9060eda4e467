// The page around the program: an 80x25 xterm.js terminal that shows the
// bytes the program writes and hands it the keys typed, fitted to the space
// the page has; a key bar for touch screens; the beep as a tone and a flash;
// the log, keys and answer field for a screen reader (screen_reader.js) and
// its switch; a button for a new conversation once one has ended; the
// conversation hidden and held while a replay (replay.js) has the page, and
// none started under one; the service worker that keeps the page for
// offline use.
//
// The program runs under Asyncify: it calls the hooks below and sleeps while
// a Promise of theirs is pending; the page never calls into it. The hooks
// between the program (C++, EM_JS) and the page:
//
//   hook                      called by                  does
//   tilkicanoWrite(bytes)     PageWriter::write          one term.write of the bytes
//   tilkicanoHasInput()       PageByteSource::read       true when a key event is queued
//   tilkicanoWaitInput(ms)    PageByteSource::read       Promise: true on a key event, false
//                                                        after ms (-1: no limit)
//   tilkicanoTakeInput(n)     PageByteSource::read       at most n bytes of the oldest event,
//                                                        and whether they end it
//   tilkicanoHidden()         PageWaiter::waitTicks      true while the page is hidden
//   tilkicanoHeld()           PageWaiter::waitTicks      true while a replay holds the conversation
//   tilkicanoWhileHeld()      PageWaiter::waitTicks      Promise: resolves when the replay closes
//   tilkicanoRecordLine(b)    PageRecordingFile::append  keeps one line of the recording
//                                                        (recording.js); false: no room
//   tilkicanoLog(text)        PageLogWriter::write       the transcript's next text, for the log
//                                                        and the recording's .txt
//   tilkicanoEnglish(l, mark) tellEnglishTexts           the program's English lines and break mark
//   tilkicanoAnswer(text, n)  AnswerField::present       the answer being typed, the cursor at n
//   tilkicanoEnded(report)    main, at the end           the conversation is over
//
// For tests and tools: window.term is the terminal; window.tilkicano has
//   idle()      resolves when the program waits for a key with nothing queued
//               and every write parsed (read from term.write('', cb), since
//               xterm.js parses writes later, in tasks of its own);
//   ended()     resolves when the conversation is over, with its report;
//   onKeys(cb)  calls cb with each key event handed to the program;
//   bells       the beeps so far: { tones, flashes };
//   begun()     how many conversations have begun;
//   fit         the terminal's fit: { fontSize, cellWidth, cellHeight }.
'use strict';

(() => {
  const GREY = '#aaaaaa';
  const BLACK = '#000000';
  const MAX_FONT_SIZE = 16;
  const MIN_FONT_SIZE = 4;
  // Below this cell width (CSS px) the page suggests holding the phone sideways.
  const SMALL_CELL_PX = 6;
  const BELL_FLASH_MS = 150;
  const BELL_TONE_S = 0.12;

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: MAX_FONT_SIZE,
    // The program's one colour pair, light grey on black (CSI 37;40 m).
    theme: {
      background: BLACK,
      foreground: GREY,
      cursor: GREY,
      cursorAccent: BLACK,
      black: BLACK,
      white: GREY,
    },
  });
  const box = document.getElementById('terminal');
  window.term = term;
  term.open(box);
  // What an on-screen keyboard types goes to the program as it is.
  term.textarea.setAttribute('autocomplete', 'off');
  term.focus();

  const replay = window.tilkicanoReplay;
  const newConversation = document.getElementById('new-conversation');
  const reader = installScreenReader({
    term,
    readerSwitch: document.getElementById('screen-reader'),
    newConversation,
    log: document.getElementById('conversation-log'),
    note: document.getElementById('reader-note'),
  });

  // ---- the fit: the font size from the space the page has -----------------

  const turnNote = document.getElementById('turn-note');
  const wide = window.matchMedia('(orientation: landscape)');
  const fit = { fontSize: MAX_FONT_SIZE, cellWidth: 0, cellHeight: 0 };

  function screenSize() {
    const rect = term.element.querySelector('.xterm-screen').getBoundingClientRect();
    return { width: rect.width, height: rect.height };
  }

  // The space for the 80x25 cells: the width of the page less the margins
  // and the box's border and padding, and where the page is wider than
  // tall, its height.
  function room() {
    const style = getComputedStyle(box);
    const outer = getComputedStyle(box.parentElement);
    const frame = (a, b) => parseFloat(style[a]) + parseFloat(style[b]);
    const width = document.documentElement.clientWidth - parseFloat(outer.paddingLeft) -
                  parseFloat(outer.paddingRight) - frame('paddingLeft', 'paddingRight') -
                  frame('borderLeftWidth', 'borderRightWidth');
    // The layout viewport's height: an on-screen keyboard, which takes only
    // the visual viewport's, leaves the size as it is.
    const height = wide.matches
      ? window.innerHeight - frame('paddingTop', 'paddingBottom') - frame('borderTopWidth', 'borderBottomWidth')
      : Infinity;
    return { width, height };
  }

  function refit() {
    const space = room();
    let size = screenSize();
    // The cells scale with the font size; start from that ratio, then step
    // down until the whole screen fits (the cells round to device pixels).
    let fontSize = Math.min(
      MAX_FONT_SIZE,
      (fit.fontSize * space.width) / size.width,
      (fit.fontSize * space.height) / size.height,
    );
    fontSize = Math.max(MIN_FONT_SIZE, Math.floor(fontSize * 4) / 4);
    for (let tries = 0; tries < 40; ++tries) {
      if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
      size = screenSize();
      if ((size.width <= space.width && size.height <= space.height) || fontSize <= MIN_FONT_SIZE) break;
      fontSize -= 0.25;
    }
    fit.fontSize = fontSize;
    fit.cellWidth = size.width / term.cols;
    fit.cellHeight = size.height / term.rows;
    turnNote.hidden = !(!wide.matches && fit.cellWidth < SMALL_CELL_PX);
    // Where the height sets the size, the whole terminal is brought into
    // view: the title above it scrolls out. Hidden under a replay, it is
    // left where it is.
    if (replay.active) return;
    const frame = box.getBoundingClientRect();
    if (space.height !== Infinity && frame.bottom > window.innerHeight) window.scrollBy(0, frame.top);
    keepCursorInView();
  }

  // Scrolls the page, when needed, so that the cursor's row is inside the
  // visual viewport (an on-screen keyboard takes the lower part of it).
  function keepCursorInView() {
    const viewport = window.visualViewport;
    if (!viewport || fit.cellHeight === 0 || replay.active) return;
    const top = term.element.querySelector('.xterm-screen').getBoundingClientRect().top +
                term.buffer.active.cursorY * fit.cellHeight;
    const shownTop = viewport.offsetTop;
    const shownBottom = viewport.offsetTop + viewport.height;
    if (top < shownTop) window.scrollBy(0, top - shownTop);
    else if (top + fit.cellHeight > shownBottom) window.scrollBy(0, top + fit.cellHeight - shownBottom);
  }

  // `action` at the next frame, once however often it is asked for before.
  function oncePerFrame(action) {
    let pending = false;
    return () => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        action();
      });
    };
  }

  const refitSoon = oncePerFrame(refit);
  window.addEventListener('resize', refitSoon);
  window.addEventListener('orientationchange', refitSoon);
  window.visualViewport?.addEventListener('resize', refitSoon);
  document.fonts?.ready.then(refitSoon);
  refit();

  term.onCursorMove(oncePerFrame(keepCursorInView));

  // ---- keys: typed, inserted, or tapped on the key bar ---------------------

  const keyBar = document.getElementById('key-bar');
  const keyBarSwitch = document.getElementById('key-bar-switch');
  const ctrlKey = keyBar.querySelector('[data-key="ctrl"]');
  const keyState = new KeyBarState();
  const keyListeners = [() => reader.keySent()];
  const encoder = new TextEncoder();
  let run = null;

  // Every key reaches the program this way, typed or tapped.
  function sendKeys(data) {
    if (!run?.key(encoder.encode(data))) return;
    for (const listener of keyListeners) listener(data);
  }

  function showCtrl() {
    ctrlKey.setAttribute('aria-pressed', String(keyState.ctrl));
  }

  term.onData((data) => {
    const sent = keyState.typed(data);
    showCtrl();
    sendKeys(sent);
  });

  const touchScreen = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  keyBarSwitch.checked = touchScreen;
  const showKeyBar = () => {
    keyBar.hidden = !keyBarSwitch.checked;
    refitSoon();
  };
  keyBarSwitch.addEventListener('change', () => {
    showKeyBar();
    term.focus();
  });
  showKeyBar();

  // A tap on the bar never takes the focus from the terminal, so that the
  // on-screen keyboard stays up.
  keyBar.addEventListener('pointerdown', (event) => event.preventDefault());
  keyBar.addEventListener('mousedown', (event) => event.preventDefault());
  keyBar.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    const name = button.dataset.key;
    if (name === 'ctrl') keyState.toggleCtrl();
    else sendKeys(keyState.keyBytes(name));
    showCtrl();
    term.focus();
  });

  // ---- the beep: a short tone and a flash of the border --------------------

  const soundSwitch = document.getElementById('sound');
  const bells = { tones: 0, flashes: 0 };
  let audio = null;

  // Browsers let a page make sound only after a key or a tap.
  function unlockAudio() {
    if (audio || !soundSwitch.checked || !window.AudioContext) return;
    try {
      audio = new AudioContext();
    } catch {
      // No sound on this machine: the beep stays a flash.
    }
  }
  for (const type of ['keydown', 'pointerdown', 'touchstart']) {
    document.addEventListener(type, unlockAudio, { capture: true, passive: true });
  }

  function tone() {
    if (!audio || !soundSwitch.checked) return;
    if (audio.state === 'suspended') audio.resume().catch(() => {});
    const start = audio.currentTime;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = 880;
    gain.gain.setValueAtTime(0.08, start);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + BELL_TONE_S);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(start);
    oscillator.stop(start + BELL_TONE_S);
    bells.tones += 1;
  }

  let flashTimer = null;
  function flash() {
    box.classList.add('bell');
    clearTimeout(flashTimer);
    flashTimer = setTimeout(() => box.classList.remove('bell'), BELL_FLASH_MS);
    bells.flashes += 1;
  }

  term.onBell(() => {
    tone();
    flash();
  });
  soundSwitch.addEventListener('change', () => {
    unlockAudio();
    term.focus();
  });

  // ---- one conversation -----------------------------------------------------

  // One instance of the program and the queue of the key events typed for
  // it. Keys typed after its end are dropped.
  function startConversation(wasmModule) {
    const input = new InputQueue();
    const recording = window.tilkicanoRecording.start();
    let wake = null; // resolves the program's wait for input
    let waitCount = 0;
    let waiting = false;
    let idle = false;
    const idleWaiters = [];
    let over = false;
    let reportEnd;
    const ended = new Promise((resolve) => (reportEnd = resolve));

    // Idle once xterm.js has parsed every write before this point, if the
    // program still waits for the same key then.
    function noteWhenIdle(wait) {
      term.write('', () => {
        if (over || !waiting || wait !== waitCount || !input.empty) return;
        idle = true;
        for (const resolve of idleWaiters.splice(0)) resolve();
      });
    }

    const hooks = {
      tilkicanoWrite(bytes) {
        term.write(bytes);
      },
      tilkicanoRecordLine(bytes) {
        return recording.addLine(bytes);
      },
      tilkicanoHasInput() {
        return !input.empty;
      },
      tilkicanoWaitInput(timeoutMs) {
        return new Promise((resolve) => {
          const wait = ++waitCount;
          let timer = null;
          waiting = true;
          wake = () => {
            wake = null;
            waiting = false;
            if (timer !== null) clearTimeout(timer);
            resolve(true);
          };
          if (timeoutMs >= 0) {
            timer = setTimeout(() => {
              wake = null;
              waiting = false;
              resolve(false);
            }, timeoutMs);
          } else {
            noteWhenIdle(wait);
          }
        });
      },
      tilkicanoTakeInput(capacity) {
        return input.take(capacity);
      },
      tilkicanoHidden() {
        return document.hidden;
      },
      tilkicanoHeld() {
        return replay.active;
      },
      tilkicanoWhileHeld() {
        return new Promise((resolve) => (replay.active ? heldWaiters.push(resolve) : resolve()));
      },
      tilkicanoLog(text) {
        reader.log(text);
        recording.addText(text);
      },
      tilkicanoEnglish(lines, breakMark) {
        reader.english(lines, breakMark);
      },
      tilkicanoAnswer(text, caret) {
        reader.answer(text, caret);
      },
      tilkicanoEnded(report) {
        over = true;
        input.clear();
        term.write('', () => {
          newConversation.disabled = false;
          reader.ended();
          reportEnd(report);
        });
      },
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
        return {};
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    };
    createTilkicano(hooks);

    return {
      /// Queues a key event for the program; false when it is dropped.
      key(bytes) {
        if (over || !input.push(bytes)) return false;
        idle = false;
        wake?.();
        return true;
      },
      idle: () => (idle ? Promise.resolve() : new Promise((resolve) => idleWaiters.push(resolve))),
      ended: () => ended,
    };
  }

  // ---- a replay: the conversation hidden and held ---------------------------

  const heldWaiters = []; // the program's waits held by the replay

  // The page with a replay open: the conversation hidden (and its keys with
  // it), its waits held; closed, the conversation goes on, or the first one
  // begins where the replay came first.
  function replayChanged(active) {
    document.body.classList.toggle('replaying', active);
    if (active) return;
    for (const resolve of heldWaiters.splice(0)) resolve();
    refitSoon();
    if (started === null) started = begin();
    else term.focus();
  }
  replay.onChange(replayChanged);

  // The program is compiled once and instantiated anew for each conversation.
  const compiled = fetch('tilkicano.wasm')
    .then((response) => {
      if (!response.ok) throw new Error(`tilkicano.wasm: ${response.status}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));

  let begun = 0;
  let markBegun;
  const firstBegun = new Promise((resolve) => (markBegun = resolve));
  function begin() {
    newConversation.disabled = true;
    begun += 1;
    const beginning = compiled.then((wasmModule) => {
      term.reset();
      reader.begun();
      run = startConversation(wasmModule);
      term.focus();
    });
    markBegun(beginning);
    return beginning;
  }

  let started = null;
  if (replay.active) document.body.classList.add('replaying');
  else started = begin();
  newConversation.addEventListener('click', () => {
    started = begin();
  });

  // The page's files, kept for offline use (not where the page is opened
  // from a file, which has no service workers).
  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  // The conversation's start; where a replay came first, that of the one
  // that begins when it closes.
  const whenStarted = () => started ?? firstBegun;

  window.tilkicano = {
    term,
    idle: () => whenStarted().then(() => run.idle()),
    ended: () => whenStarted().then(() => run.ended()),
    begun: () => begun,
    onKeys: (listener) => keyListeners.push(listener),
    bells,
    fit,
  };
})();

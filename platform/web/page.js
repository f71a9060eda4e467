// The page around the program: an 80x25 xterm.js terminal that shows the
// bytes the program writes and hands it the keys typed, a screen-reader
// switch and a button for a new conversation once one has ended.
//
// The program runs under Asyncify: it calls the hooks below (tilkicano*) and
// sleeps while a Promise of theirs is pending; the page never calls into it.
//
// For tests and tools: window.term is the terminal; window.tilkicano.idle()
// resolves when the program waits for a key with nothing queued and every
// write is parsed, window.tilkicano.ended() when the conversation is over
// (with what its waits asked and took), both read from term.write('', cb)
// because xterm.js parses writes later, in tasks of its own.
'use strict';

(() => {
  const GREY = '#aaaaaa';
  const BLACK = '#000000';
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 16,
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
  window.term = term;
  term.open(document.getElementById('terminal'));
  term.focus();

  const screenReader = document.getElementById('screen-reader');
  const newConversation = document.getElementById('new-conversation');
  screenReader.addEventListener('change', () => {
    term.options.screenReaderMode = screenReader.checked;
    term.focus();
  });

  // Type-ahead the page keeps for the program, at most; like a terminal's
  // full input buffer, it drops what comes beyond.
  const MAX_QUEUED_BYTES = 65536;
  const encoder = new TextEncoder();
  let run = null;
  term.onData((data) => run?.key(encoder.encode(data)));

  // One conversation: one instance of the program and the queue of the key
  // events typed for it. Keys typed after its end are dropped.
  function startConversation(wasmModule) {
    const input = []; // one Uint8Array per onData event, oldest first
    let offset = 0; // bytes of input[0] already taken
    let queued = 0; // bytes in input not taken yet
    let wake = null; // resolves the program's wait for input
    let waitCount = 0;
    let waiting = false;
    let idle = false;
    let idleWaiters = [];
    let over = false;
    let reportEnd;
    const ended = new Promise((resolve) => (reportEnd = resolve));

    // Idle once xterm.js has parsed every write before this point, if the
    // program still waits for the same key then.
    function noteWhenIdle(wait) {
      term.write('', () => {
        if (over || !waiting || wait !== waitCount || input.length > 0) return;
        idle = true;
        for (const resolve of idleWaiters.splice(0)) resolve();
      });
    }

    const hooks = {
      tilkicanoWrite(bytes) {
        term.write(bytes);
      },
      tilkicanoHasInput() {
        return input.length > 0;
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
        const event = input[0];
        const bytes = event.subarray(offset, offset + capacity);
        offset += bytes.length;
        queued -= bytes.length;
        const last = offset >= event.length;
        if (last) {
          input.shift();
          offset = 0;
        }
        return { bytes, last };
      },
      tilkicanoHidden() {
        return document.hidden;
      },
      tilkicanoEnded(report) {
        over = true;
        input.length = 0;
        queued = 0;
        term.write('', () => {
          newConversation.disabled = false;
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
      key(bytes) {
        if (over || bytes.length === 0 || queued + bytes.length > MAX_QUEUED_BYTES) return;
        input.push(bytes);
        queued += bytes.length;
        idle = false;
        wake?.();
      },
      idle: () => (idle ? Promise.resolve() : new Promise((resolve) => idleWaiters.push(resolve))),
      ended: () => ended,
    };
  }

  // The program is compiled once and instantiated anew for each conversation.
  const compiled = fetch('tilkicano.wasm')
    .then((response) => {
      if (!response.ok) throw new Error(`tilkicano.wasm: ${response.status}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));

  function begin() {
    newConversation.disabled = true;
    return compiled.then((wasmModule) => {
      term.reset();
      run = startConversation(wasmModule);
      term.focus();
    });
  }

  let started = begin();
  newConversation.addEventListener('click', () => {
    started = begin();
  });

  window.tilkicano = {
    term,
    idle: () => started.then(() => run.idle()),
    ended: () => started.then(() => run.ended()),
  };
})();

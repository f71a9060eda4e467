// The page's replay mode: a recording (asciicast v2, such as the page's save
// control or tilkicano --record writes) played in a terminal of its own, an
// xterm.js Terminal beside the conversation's. It opens from a file chosen
// or dropped on the page, or from the address: #cast=URL (of the page's own
// origin) and t=SECONDS for a moment, as in #cast=kayit.cast&t=12.5. Its
// controls: pause and play, speed ×1, ×2, ×4, the previous and the next
// question (the recording's markers), and a link to the moment shown.
//
// The player keeps the parsed events and the index of the next one to play;
// a jump writes every output event before the place in one term.write,
// after a full reset, with the size changes among them in order.
//
// For tests: window.tilkicanoReplay has open(text, seconds), the player
// (player.state() gives { index, time, playing, speed, marks }), term, and
// idle(), which resolves once every write so far is parsed.
'use strict';

(() => {
  const section = document.getElementById('replay');
  const note = document.getElementById('replay-note');
  const playButton = document.getElementById('replay-play');
  const speedChoice = document.getElementById('replay-speed');
  const previousButton = document.getElementById('replay-previous');
  const nextButton = document.getElementById('replay-next');
  const timeShown = document.getElementById('replay-time');
  const link = document.getElementById('replay-link');
  const fileChoice = document.getElementById('replay-file');

  const hook = { player: null, term: null };
  window.tilkicanoReplay = hook;

  // The header and the events of a recording; a line that is not an event
  // of a known kind is passed over, and a file cut short plays up to its
  // last whole line.
  function parseCast(text) {
    const lines = text.split('\n');
    const header = JSON.parse(lines[0]);
    if (header.version !== 2) throw new Error('not an asciicast v2 recording');
    const events = [];
    for (const line of lines.slice(1)) {
      if (!line.trim()) continue;
      let event;
      try {
        event = JSON.parse(line);
      } catch {
        break;
      }
      if (!Array.isArray(event) || typeof event[0] !== 'number' || typeof event[2] !== 'string') continue;
      const [time, code, data] = event;
      if (code === 'o' || code === 'r' || code === 'm') events.push({ time, code, data });
    }
    return { header, events };
  }

  function sizeOf(data) {
    const [cols, rows] = data.split('x').map(Number);
    return cols > 0 && rows > 0 ? { cols, rows } : null;
  }

  class Player {
    constructor(term, cast) {
      this.term = term;
      this.header = cast.header;
      this.events = cast.events;
      this.marks = [];
      this.events.forEach((event, i) => event.code === 'm' && this.marks.push(i));
      this.index = 0; // the next event to play
      this.playing = false;
      this.speed = 1;
      this.base = 0; // the recording's time at `since`
      this.since = performance.now();
      this.timer = null;
    }

    now() {
      return this.playing ? this.base + ((performance.now() - this.since) / 1000) * this.speed : this.base;
    }

    // Plays the events from the index while their time has come, the output
    // of consecutive events in one write.
    play(until) {
      let text = '';
      while (this.index < this.events.length && this.events[this.index].time <= until) {
        const event = this.events[this.index++];
        window.tilkicanoReplayHeard?.(this.term, event);
        if (event.code === 'o') {
          text += event.data;
        } else if (event.code === 'r') {
          const size = sizeOf(event.data);
          if (text) this.term.write(text);
          text = '';
          if (size) this.term.write('', () => this.term.resize(size.cols, size.rows));
        }
      }
      if (text) this.term.write(text);
    }

    schedule() {
      clearTimeout(this.timer);
      this.timer = null;
      show(this);
      if (!this.playing) return;
      if (this.index >= this.events.length) {
        this.setPlaying(false);
        return;
      }
      const wait = ((this.events[this.index].time - this.now()) / this.speed) * 1000;
      this.timer = setTimeout(() => {
        this.play(this.now());
        this.schedule();
      }, Math.max(0, wait));
    }

    // The screen as it stood after the events before `index`.
    jumpTo(index, time) {
      this.term.write('\x1bc', () => this.term.resize(this.header.width, this.header.height));
      this.index = 0;
      const until = Math.min(index, this.events.length);
      let text = '';
      for (; this.index < until; ++this.index) {
        const event = this.events[this.index];
        if (event.code === 'o') text += event.data;
        if (event.code === 'r' && sizeOf(event.data)) {
          const size = sizeOf(event.data);
          this.term.write(text, () => this.term.resize(size.cols, size.rows));
          text = '';
        }
      }
      if (text) this.term.write(text);
      this.base = time ?? (until > 0 ? this.events[until - 1].time : 0);
      this.since = performance.now();
      this.schedule();
    }

    // The screen at a moment: every event up to that time played.
    jumpToTime(seconds) {
      let index = 0;
      while (index < this.events.length && this.events[index].time <= seconds) ++index;
      this.jumpTo(index, seconds);
    }

    // The next question after the place shown, or the previous one before
    // it; at a question the screen shows it as it waits for its answer.
    next() {
      const mark = this.marks.find((m) => m + 1 > this.index);
      if (mark !== undefined) this.jumpTo(mark + 1);
    }

    previous() {
      const before = this.marks.filter((m) => m + 1 < this.index);
      this.jumpTo(before.length ? before[before.length - 1] + 1 : 0);
    }

    setPlaying(playing) {
      this.base = this.now();
      this.since = performance.now();
      this.playing = playing;
      this.schedule();
    }

    setSpeed(speed) {
      this.base = this.now();
      this.since = performance.now();
      this.speed = speed;
      this.schedule();
    }

    stop() {
      clearTimeout(this.timer);
    }

    state() {
      return { index: this.index, time: this.now(), playing: this.playing, speed: this.speed, marks: this.marks };
    }
  }

  let castUrl = null; // where the recording came from, for the link

  function show(player) {
    const time = player.now();
    timeShown.textContent = `${time.toFixed(1)} s`;
    playButton.textContent = player.playing ? 'Duraklat / Pause' : 'Oynat / Play';
    const moment = `t=${time.toFixed(3)}`;
    link.href = castUrl ? `#cast=${encodeURIComponent(castUrl)}&${moment}` : `#${moment}`;
  }

  function terminal(header) {
    if (hook.term) return hook.term;
    hook.term = new Terminal({
      cols: header.width,
      rows: header.height,
      scrollback: 0,
      disableStdin: true,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
      fontSize: 14,
      theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', black: '#000000', white: '#aaaaaa' },
    });
    hook.term.open(document.getElementById('replay-terminal'));
    return hook.term;
  }

  // Plays a recording's text: from the start, or shown paused at `seconds`.
  function open(text, seconds) {
    let cast;
    try {
      cast = parseCast(text);
    } catch (error) {
      note.textContent = `Kayıt okunamadı / The recording cannot be read: ${error.message}`;
      note.hidden = false;
      return null;
    }
    note.hidden = true;
    section.hidden = false;
    hook.player?.stop();
    const player = new Player(terminal(cast.header), cast);
    hook.player = player;
    if (seconds === undefined) {
      player.playing = true;
      player.jumpTo(0);
    } else {
      player.jumpToTime(seconds);
    }
    return player;
  }
  hook.open = open;
  hook.idle = () => new Promise((done) => (hook.term ? hook.term.write('', done) : done()));

  playButton.addEventListener('click', () => hook.player?.setPlaying(!hook.player.playing));
  speedChoice.addEventListener('change', () => hook.player?.setSpeed(Number(speedChoice.value)));
  previousButton.addEventListener('click', () => hook.player?.previous());
  nextButton.addEventListener('click', () => hook.player?.next());

  function openFile(file) {
    castUrl = null;
    file.text().then((text) => open(text, momentAsked()));
  }
  fileChoice.addEventListener('change', () => fileChoice.files[0] && openFile(fileChoice.files[0]));
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer?.files[0];
    if (!file) return;
    event.preventDefault();
    openFile(file);
  });

  // ---- the address: #cast=URL&t=SECONDS ------------------------------------

  function hashParameters() {
    return new URLSearchParams(location.hash.slice(1));
  }

  function momentAsked() {
    const t = hashParameters().get('t');
    const seconds = t === null ? NaN : Number(t);
    return Number.isFinite(seconds) && seconds >= 0 ? seconds : undefined;
  }

  let loaded = null; // the URL of the recording open, as the address gave it
  function followAddress() {
    const wanted = hashParameters().get('cast');
    if (wanted === null) {
      if (hook.player && momentAsked() !== undefined) hook.player.jumpToTime(momentAsked());
      return;
    }
    if (wanted === loaded && hook.player) {
      if (momentAsked() !== undefined) hook.player.jumpToTime(momentAsked());
      return;
    }
    const url = new URL(wanted, location.href);
    if (url.origin !== location.origin) {
      note.textContent = 'Yalnızca bu sitenin kayıtları / Only recordings of this site';
      note.hidden = false;
      return;
    }
    loaded = wanted;
    castUrl = wanted;
    fetch(url)
      .then((response) => {
        if (!response.ok) throw new Error(`${response.status}`);
        return response.text();
      })
      .then((text) => open(text, momentAsked()))
      .catch((error) => {
        note.textContent = `Kayıt yüklenemedi / The recording cannot be loaded: ${error.message}`;
        note.hidden = false;
      });
  }
  window.addEventListener('hashchange', followAddress);
  followAddress();
})();

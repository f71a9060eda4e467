// The page's replay mode: a recording (asciicast v2, such as the page's save
// control or tilkicano --record writes) played in a terminal of its own, in a
// frame with its title, in the conversation's place. It opens from a file
// chosen or dropped on the page, or from the address: #cast=URL (of the
// page's own origin) and t=SECONDS for a moment, as in #cast=kayit.cast&t=12.5.
// Its controls: close (or Esc), pause and play, speed ×1, ×2, ×4, the
// previous and the next question (the recording's markers), and a link to
// the moment shown, for a recording the address named (a file opened from
// the disk has no address to link to, and the page says so).
//
// While a replay is open the conversation is hidden and held: the page
// neither starts one nor lets the running one go on (page.js listens through
// onChange); closing the replay gives it back.
//
// The player (ReplayPlayer) is the replay's pure part: the events, the place
// and the clock, with the time handed in by its caller as the program's core
// has it; what it returns for the terminal (steps: output text, a size, a
// reset) is written by render() alone. Under node, module.exports gives
// parseCast, replaySteps and ReplayPlayer to the tests.
//
// For tests: window.tilkicanoReplay has open(text, seconds, name), close(),
// act(move) (move(player, now) gives the steps to render), active, the player (player.state(performance.now()) gives { index, time,
// playing, speed, marks, duration }), term, and idle(), which resolves once
// every write so far is parsed.
'use strict';

/// The header and the events of a recording; a line that is not an event of
/// a known kind is passed over, and a file cut short plays up to its last
/// whole line.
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

/// What the terminal does for the events from..to-1, in order: the output
/// of consecutive events as one { text }, each size change as a { size }.
function replaySteps(events, from, to) {
  const steps = [];
  let text = '';
  for (let i = from; i < to; ++i) {
    const event = events[i];
    if (event.code === 'o') {
      text += event.data;
    } else if (event.code === 'r') {
      const size = sizeOf(event.data);
      if (!size) continue;
      if (text) steps.push({ text });
      text = '';
      steps.push({ size });
    }
  }
  if (text) steps.push({ text });
  return steps;
}

/// The place in a recording and its clock. It reads no clock itself: each
/// call that needs the time is given `now`, the caller's clock in
/// milliseconds, and each call that moves the place returns the steps that
/// bring the terminal there.
class ReplayPlayer {
  constructor(cast, now) {
    this.header = cast.header;
    this.events = cast.events;
    this.marks = [];
    this.events.forEach((event, i) => event.code === 'm' && this.marks.push(i));
    this.duration = this.events.length ? this.events[this.events.length - 1].time : 0;
    this.index = 0; // the next event to play
    this.playing = false;
    this.speed = 1;
    this.base = 0; // the recording's time at `since`
    this.since = now;
  }

  /// The recording's time at `now`.
  time(now) {
    return this.playing ? this.base + ((now - this.since) / 1000) * this.speed : this.base;
  }

  /// While it plays, the steps of the events whose time has come; at the
  /// last one the player stops. Paused, nothing comes.
  due(now) {
    if (!this.playing) return [];
    const until = this.time(now);
    const from = this.index;
    while (this.index < this.events.length && this.events[this.index].time <= until) ++this.index;
    if (this.playing && this.index >= this.events.length) this.setPlaying(false, now);
    return replaySteps(this.events, from, this.index);
  }

  /// Milliseconds from `now` until the next event is due; null when nothing
  /// comes by itself (paused, or at the end).
  untilNext(now) {
    if (!this.playing || this.index >= this.events.length) return null;
    return Math.max(0, ((this.events[this.index].time - this.time(now)) / this.speed) * 1000);
  }

  /// The screen as it stood after the events before `index`, at the
  /// recording's `time` (by default that of the last of them).
  jumpTo(index, now, time) {
    const until = Math.max(0, Math.min(index, this.events.length));
    this.index = until;
    this.base = time ?? (until > 0 ? this.events[until - 1].time : 0);
    this.since = now;
    return [{ reset: { cols: this.header.width, rows: this.header.height } }, ...replaySteps(this.events, 0, until)];
  }

  /// The screen at a moment: every event up to that time played.
  jumpToTime(seconds, now) {
    let index = 0;
    while (index < this.events.length && this.events[index].time <= seconds) ++index;
    return this.jumpTo(index, now, seconds);
  }

  /// The next question after the place shown, or the previous one before
  /// it (the start when there is none); at a question the screen shows it as
  /// it waits for its answer. No steps where there is no next question.
  next(now) {
    const mark = this.marks.find((m) => m + 1 > this.index);
    return mark === undefined ? [] : this.jumpTo(mark + 1, now);
  }

  previous(now) {
    const before = this.marks.filter((m) => m + 1 < this.index);
    return this.jumpTo(before.length ? before[before.length - 1] + 1 : 0, now);
  }

  setPlaying(playing, now) {
    this.base = this.time(now);
    this.since = now;
    this.playing = playing;
  }

  setSpeed(speed, now) {
    this.base = this.time(now);
    this.since = now;
    this.speed = speed;
  }

  state(now) {
    return {
      index: this.index,
      time: this.time(now),
      playing: this.playing,
      speed: this.speed,
      marks: this.marks,
      duration: this.duration,
    };
  }
}

if (typeof module === 'object') module.exports = { parseCast, replaySteps, ReplayPlayer };

// The page's side, in a browser.
(() => {
  if (typeof document !== 'object') return;

  // While it plays, the clock shown is brought up to date this often, also
  // through the long waits for an answer, where no event comes.
  const CLOCK_MS = 100;

  const section = document.getElementById('replay');
  const nameShown = document.getElementById('replay-name');
  const closeButton = document.getElementById('replay-close');
  const note = document.getElementById('replay-note');
  const playButton = document.getElementById('replay-play');
  const speedChoice = document.getElementById('replay-speed');
  const previousButton = document.getElementById('replay-previous');
  const nextButton = document.getElementById('replay-next');
  const timeShown = document.getElementById('replay-time');
  const link = document.getElementById('replay-link');
  const noLink = document.getElementById('replay-no-link');
  const fileChoice = document.getElementById('replay-file');

  const listeners = [];
  const hook = { player: null, term: null, active: false, onChange: (listener) => listeners.push(listener) };
  window.tilkicanoReplay = hook;

  // Whether the replay has the page: from the moment a recording is asked
  // for until it is closed, or cannot be had.
  function setActive(active) {
    if (hook.active === active) return;
    hook.active = active;
    for (const listener of listeners) listener(active);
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

  // The one place the replay's terminal is written and resized: each size
  // once the output before it is parsed.
  function render(steps) {
    const term = hook.term;
    for (const step of steps) {
      if (step.reset) term.write('\x1bc', () => term.resize(step.reset.cols, step.reset.rows));
      else if (step.size) term.write('', () => term.resize(step.size.cols, step.size.rows));
      else term.write(step.text);
    }
  }

  let castUrl = null; // where the recording came from, for the link
  let timer = null;

  function show(player, now) {
    const time = player.time(now);
    timeShown.textContent = `${time.toFixed(1)} / ${player.duration.toFixed(1)} s`;
    playButton.textContent = player.playing ? 'Duraklat / Pause' : 'Oynat / Play';
    link.hidden = castUrl === null;
    noLink.hidden = castUrl !== null;
    if (castUrl !== null) link.href = `#cast=${encodeURIComponent(castUrl)}&t=${time.toFixed(3)}`;
  }

  // Plays what is due, shows the clock, and comes back at the next event
  // or at the clock's next step, whichever is first.
  function schedule() {
    clearTimeout(timer);
    timer = null;
    const player = hook.player;
    if (!player) return;
    const now = performance.now();
    const from = player.index;
    const steps = player.due(now);
    // The screen reader's log hears each event played (not those a jump
    // passes over), before its output is written.
    for (let i = from; i < player.index; ++i) window.tilkicanoReplayHeard?.(hook.term, player.events[i]);
    render(steps);
    show(player, now);
    if (!player.playing) return;
    timer = setTimeout(schedule, Math.min(player.untilNext(now) ?? CLOCK_MS, CLOCK_MS));
  }

  // A move of the player by the controls or the address.
  function act(move) {
    const player = hook.player;
    if (!player) return;
    render(move(player, performance.now()));
    schedule();
  }

  // Plays a recording's text: from the start, or shown paused at `seconds`.
  function open(text, seconds, name) {
    let cast;
    try {
      cast = parseCast(text);
    } catch (error) {
      note.textContent = `Kayıt okunamadı / The recording cannot be read: ${error.message}`;
      note.hidden = false;
      if (!hook.player) setActive(false);
      return null;
    }
    note.hidden = true;
    nameShown.textContent = name ?? '';
    section.hidden = false;
    setActive(true);
    const now = performance.now();
    const player = new ReplayPlayer(cast, now);
    hook.player = player;
    terminal(cast.header);
    if (seconds === undefined) {
      player.setPlaying(true, now);
      act((p, at) => p.jumpTo(0, at));
    } else {
      act((p, at) => p.jumpToTime(seconds, at));
    }
    playButton.focus();
    return player;
  }
  hook.open = open;
  hook.act = act;
  hook.idle = () => new Promise((done) => (hook.term ? hook.term.write('', done) : done()));

  let loaded = null; // the URL of the recording open, as the address gave it

  // Back to the conversation: the replay hidden, the address without the
  // recording (so that a reload opens the conversation).
  function close() {
    clearTimeout(timer);
    timer = null;
    hook.player = null;
    loaded = null;
    castUrl = null;
    section.hidden = true;
    note.hidden = true;
    if (hashParameters().has('cast') || hashParameters().has('t')) {
      history.replaceState(null, '', location.pathname + location.search);
    }
    setActive(false);
  }
  hook.close = close;

  closeButton.addEventListener('click', close);
  window.addEventListener(
    'keydown',
    (event) => {
      if (!hook.active || event.key !== 'Escape' || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close();
    },
    { capture: true },
  );
  playButton.addEventListener('click', () =>
    act((p, now) => {
      p.setPlaying(!p.playing, now);
      return [];
    }),
  );
  speedChoice.addEventListener('change', () =>
    act((p, now) => {
      p.setSpeed(Number(speedChoice.value), now);
      return [];
    }),
  );
  previousButton.addEventListener('click', () => act((p, now) => p.previous(now)));
  nextButton.addEventListener('click', () => act((p, now) => p.next(now)));

  function openFile(file) {
    castUrl = null;
    loaded = null;
    setActive(true);
    file.text().then((text) => open(text, momentAsked(), file.name));
  }
  fileChoice.addEventListener('change', () => fileChoice.files[0] && openFile(fileChoice.files[0]));
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer?.files[0];
    if (!file) return;
    event.preventDefault();
    openFile(file);
  });

  // ---- the address: #cast=URL&t=SECONDS ----------------------------------

  function hashParameters() {
    return new URLSearchParams(location.hash.slice(1));
  }

  function momentAsked() {
    const t = hashParameters().get('t');
    const seconds = t === null ? NaN : Number(t);
    return Number.isFinite(seconds) && seconds >= 0 ? seconds : undefined;
  }

  function cannotLoad(text) {
    note.textContent = text;
    note.hidden = false;
    if (!hook.player) setActive(false);
  }

  function followAddress() {
    const wanted = hashParameters().get('cast');
    const moment = momentAsked();
    if (wanted === null || (wanted === loaded && hook.player)) {
      if (moment !== undefined) act((p, now) => p.jumpToTime(moment, now));
      return;
    }
    let url = null;
    try {
      url = new URL(wanted, location.href);
    } catch {
      // Not an address: refused as one of another site.
    }
    if (url?.origin !== location.origin) {
      cannotLoad('Yalnızca bu sitenin kayıtları / Only recordings of this site');
      return;
    }
    setActive(true);
    loaded = wanted;
    fetch(url)
      .then((response) => {
        if (!response.ok) throw new Error(`${response.status}`);
        return response.text();
      })
      .then((text) => {
        if (loaded !== wanted) return; // closed, or another asked for, while it loaded
        castUrl = wanted;
        open(text, moment, wanted);
      })
      .catch((error) => {
        if (loaded !== wanted) return;
        loaded = null;
        cannotLoad(`Kayıt yüklenemedi / The recording cannot be loaded: ${error.message}`);
      });
  }
  window.addEventListener('hashchange', followAddress);
  followAddress();
})();

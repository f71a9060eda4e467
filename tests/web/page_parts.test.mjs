// The page's pieces that need no browser, run under node: the input queue
// the program takes its keys from, the key bar's bytes, the replay's reading
// of a recording and its player, and the service worker's list of files and
// cache name.
//
//   node --test tests/web/
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { ROOT, pageDir } from './page_rig.mjs';

const require = createRequire(`${ROOT}/platform/web/package.json`);
const { InputQueue } = require('./input_queue.js');
const { KeyBarState } = require('./key_bar.js');
const { ReplayPlayer, parseCast, replaySteps } = require('./replay.js');

const bytes = (text) => new TextEncoder().encode(text);
const text = (array) => new TextDecoder().decode(array);

test('the input queue hands out events oldest first, a long one in parts', () => {
  const queue = new InputQueue();
  assert.equal(queue.push(bytes('ab')), true);
  assert.equal(queue.push(bytes('cdefg')), true);
  assert.equal(queue.push(bytes('')), false, 'an empty event');
  // Each take: its capacity, the bytes it gives, whether they end an event.
  const takes = [
    [8, 'ab', true], // never more than one event
    [2, 'cd', false],
    [2, 'ef', false],
    [2, 'g', true],
    [4, '', false], // nothing queued
  ];
  for (const [capacity, want, last] of takes) {
    const got = queue.take(capacity);
    assert.deepEqual([text(got.bytes), got.last], [want, last], `take(${capacity})`);
  }
  assert.equal(queue.empty, true);
});

test('the input queue drops what would pass its cap, and makes room as it is taken', () => {
  const queue = new InputQueue();
  assert.equal(InputQueue.MAX_BYTES, 65536);
  assert.equal(queue.push(new Uint8Array(65535)), true);
  assert.equal(queue.push(bytes('xy')), false, 'one byte over the cap');
  assert.equal(queue.push(bytes('x')), true, 'up to the cap exactly');
  assert.equal(queue.push(bytes('y')), false);
  assert.equal(queue.take(4096).bytes.length, 4096);
  assert.equal(queue.push(new Uint8Array(4096)), true, 'a partial take makes room');
  assert.equal(queue.push(bytes('z')), false);
  queue.clear();
  assert.equal(queue.empty, true);
  assert.equal(queue.push(new Uint8Array(65536)), true, 'a cleared queue takes a whole cap again');
});

test('the key bar sends what a terminal sends, its Ctrl sticking for one key', () => {
  // The keys tapped in turn ('ctrl' arms the sticky Ctrl, "text:" is typed
  // text) and the bytes each one sends (null: nothing).
  const cases = [
    ['esc', '\x1b'],
    ['tab', '\t'],
    ['ins', '\x1b[2~'],
    ['del', '\x1b[3~'],
    ['home', '\x1b[H'],
    ['end', '\x1b[F'],
    ['left', '\x1b[D'],
    ['right', '\x1b[C'],
    ['ctrl-c', '\x03'],
    ['ctrl', null],
    ['left', '\x1b[1;5D'],
    ['left', '\x1b[D'], // released after one key
    ['ctrl', null],
    ['right', '\x1b[1;5C'],
    ['ctrl', null],
    ['end', '\x1b[1;5F'],
    ['ctrl', null],
    ['home', '\x1b[H'], // no Ctrl form: plain, and released
    ['text:a', 'a'],
    ['ctrl', null],
    ['text:a', '\x01'],
    ['ctrl', null],
    ['text:Z', '\x1a'],
    ['ctrl', null],
    ['text:ş', 'ş'], // not an ASCII letter: unchanged, and released
    ['text:g', 'g'],
    ['ctrl', null],
    ['ctrl', null], // tapped again: released
    ['text:c', 'c'],
    ['ctrl', null],
    ['text:ab', 'ab'], // a paste is not a key
    ['text:b', 'b'],
  ];
  const state = new KeyBarState();
  for (const [i, [key, want]] of cases.entries()) {
    let got = null;
    if (key === 'ctrl') state.toggleCtrl();
    else if (key.startsWith('text:')) got = state.typed(key.slice('text:'.length));
    else got = state.keyBytes(key);
    assert.equal(got, want, `case ${i}: ${key}`);
  }
});

// A recording of two questions: the greeting, a resize, the first question
// (its marker), the answer typed, the second question, and the end.
const RECORDING = [
  JSON.stringify({ version: 2, width: 80, height: 25 }),
  JSON.stringify([0.0, 'o', 'ben ']),
  JSON.stringify([0.0, 'o', 'tilkicano']),
  JSON.stringify([0.5, 'r', '100x30']),
  JSON.stringify([0.5, 'r', 'no size']),
  JSON.stringify([1.0, 'o', '\r\n? ']),
  JSON.stringify([1.0, 'm', 'ad']),
  JSON.stringify([5.0, 'o', 'ali']),
  JSON.stringify([5.0, 'x', 'an event of no known kind']),
  JSON.stringify([6.0, 'o', '\r\nyaş? ']),
  JSON.stringify([6.0, 'm', 'yaş']),
  JSON.stringify([9.0, 'm', '']),
  '[9.5, "o", "cut sho',
].join('\n');

test('a recording read by the replay: the events of known kinds, up to its last whole line', () => {
  const { header, events } = parseCast(RECORDING);
  assert.deepEqual(header, { version: 2, width: 80, height: 25 });
  assert.deepEqual(
    events.map(({ time, code }) => `${time}${code}`),
    ['0o', '0o', '0.5r', '0.5r', '1o', '1m', '5o', '6o', '6m', '9m'],
  );
  assert.throws(() => parseCast('{"version": 1}\n'), /not an asciicast v2 recording/);
  // The output runs as one text each, the sizes between them in order, a
  // size that is none passed over.
  assert.deepEqual(replaySteps(events, 0, 7), [
    { text: 'ben tilkicano' },
    { size: { cols: 100, rows: 30 } },
    { text: '\r\n? ali' },
  ]);
  assert.deepEqual(replaySteps(events, 2, 3), [{ size: { cols: 100, rows: 30 } }]);
  assert.deepEqual(replaySteps(events, 5, 6), []);
});

test('the replay player runs on the time it is given', () => {
  const reset = { reset: { cols: 80, rows: 25 } };
  const player = new ReplayPlayer(parseCast(RECORDING), 1000);
  assert.deepEqual(player.marks, [5, 8, 9]);
  assert.equal(player.duration, 9);
  // Each step: what is done at the caller's time (ms), the steps it
  // returns, then the player's index, time and whether it plays.
  const steps = [
    [0, 1000, (p, now) => p.jumpTo(0, now), [reset], 0, 0, false],
    [1, 1000, (p, now) => p.due(now), [], 0, 0, false], // paused: nothing comes
    [2, 1000, (p, now) => (p.setPlaying(true, now), p.due(now)), [{ text: 'ben tilkicano' }], 2, 0, true],
    [3, 1400, (p, now) => p.due(now), [], 2, 0.4, true],
    [4, 1500, (p, now) => p.due(now), [{ size: { cols: 100, rows: 30 } }], 4, 0.5, true],
    [5, 2000, (p, now) => (p.setSpeed(4, now), p.due(now)), [{ text: '\r\n? ' }], 6, 1, true],
    [6, 3000, (p, now) => p.due(now), [{ text: 'ali' }], 7, 5, true], // a second at x4: four of the recording
    [7, 3000, (p, now) => (p.setPlaying(false, now), []), [], 7, 5, false],
    [8, 9000, (p, now) => p.due(now), [], 7, 5, false],
    [9, 9000, (p, now) => p.next(now), [reset, { text: 'ben tilkicano' }, { size: { cols: 100, rows: 30 } }, { text: '\r\n? ali\r\nyaş? ' }], 9, 6, false],
    [10, 9000, (p, now) => p.previous(now), [reset, { text: 'ben tilkicano' }, { size: { cols: 100, rows: 30 } }, { text: '\r\n? ' }], 6, 1, false],
    [11, 9000, (p, now) => p.previous(now), [reset], 0, 0, false], // before the first question: the start
    [12, 9000, (p, now) => p.jumpToTime(5.5, now).length, 4, 7, 5.5, false],
    [13, 9000, (p, now) => (p.setPlaying(true, now), p.due(now)), [], 7, 5.5, true],
    [14, 9125, (p, now) => p.due(now), [{ text: '\r\nyaş? ' }], 9, 6, true],
    [15, 10000, (p, now) => p.due(now), [], 10, 9.5, false], // the end: it stops
    [16, 20000, (p, now) => p.next(now), [], 10, 9.5, false], // no question after the end
  ];
  for (const [i, now, move, want, index, time, playing] of steps) {
    assert.deepEqual(move(player, now), want, `step ${i}`);
    assert.deepEqual([player.index, player.time(now), player.playing], [index, time, playing], `step ${i}`);
  }
  // The wait for the next event, at the speed, and none when paused.
  player.jumpTo(6, 0);
  player.setPlaying(true, 0);
  player.setSpeed(2, 0);
  assert.equal(player.untilNext(1000), 1000); // at 3 s of the recording, 2 s before "ali", at ×2
  assert.equal(player.untilNext(5000), 0);
  player.setPlaying(false, 5000);
  assert.equal(player.untilNext(5000), null);
});

test("the service worker keeps every file of the built page, in a cache named by the build's files", () => {
  const page = pageDir();
  const worker = readFileSync(join(page, 'service-worker.js'), 'utf8');
  const files = JSON.parse(/const FILES = (\[.*\]);/.exec(worker)[1].replaceAll("'", '"'));
  const built = readdirSync(page).filter((file) => file !== 'service-worker.js');
  assert.deepEqual([...files].sort(), ['./', ...built].sort());

  // The same files give the same name; one byte changed gives another.
  const dir = mkdtempSync(join(tmpdir(), 'page-'));
  try {
    const cacheName = () => {
      execFileSync('cmake', [
        `-DPAGE_DIR=${dir}`,
        `-DTEMPLATE=${join(ROOT, 'platform', 'web', 'service-worker.js.in')}`,
        '-DFILES=a.js;b.wasm',
        '-P',
        join(ROOT, 'platform', 'web', 'service_worker.cmake'),
      ]);
      return /const CACHE = '(tilkicano-[0-9a-f]{16})';/.exec(readFileSync(join(dir, 'service-worker.js'), 'utf8'))[1];
    };
    writeFileSync(join(dir, 'a.js'), 'one');
    writeFileSync(join(dir, 'b.wasm'), 'two');
    const first = cacheName();
    assert.equal(cacheName(), first);
    writeFileSync(join(dir, 'b.wasm'), 'twO');
    assert.notEqual(cacheName(), first);
  } finally {
    rmSync(dir, { recursive: true });
  }
});

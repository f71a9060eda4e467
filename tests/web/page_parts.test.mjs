// The page's pieces that need no browser, run under node: the input queue
// the program takes its keys from, the key bar's bytes, and the service
// worker's list of files and cache name.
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

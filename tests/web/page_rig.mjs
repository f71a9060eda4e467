// What the page's tests and its benchmark share: a static file server for the
// built page, the tests of a file in each engine (forEachEngine), the page's
// screen read from xterm.js, and the same keys replayed in memory by the
// memory tool. The browsers are in engines.mjs.
//
// Settings (environment):
//   TILKICANO_PAGE           the built page (default build/web-test/page)
//   TILKICANO_MEMORY_SCREEN  the memory tool (default build/test/tests/tilkicano_memory_screen)
//   TILKICANO_PROGRAM        the program built with waits of length 0 (default: the
//                            tilkicano beside the memory tool's tests/ folder)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { after, before, describe } from 'node:test';
import { fileURLToPath } from 'node:url';

import { enginesToTest, launch } from './engines.mjs';
import { ScriptedUser } from './scripted_user.mjs';
export { enginesToTest, launch };

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

export const WIDTH = 80;
export const HEIGHT = 25;

/// The time of day every test fixes (the browsers run in UTC), and the
/// memory tool's arguments for it.
export const FIXED_TIME = new Date('2026-12-22T12:34:56Z');
const FIXED_TIME_ARGS = ['12', '34', '56', '0'];

export function pageDir(fallback = 'build/web-test/page') {
  return resolve(ROOT, process.env.TILKICANO_PAGE ?? fallback);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/manifest+json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// The test's own script, loaded before the page's first script (from the
// page's own origin, so the page's Content-Security-Policy lets it run):
// it collects what reaches the console, errors and policy violations in
// window.rigMessages, records every key event the page hands the program in
// window.keysTyped, and with a fixed time makes Date give that instant.
function rigScript(fixedTime, extra) {
  return `'use strict';
(() => {
  window.rigMessages = [];
  const note = (text) => window.rigMessages.push(text);
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console);
    console[level] = (...args) => { note(level + ': ' + args.join(' ')); original(...args); };
  }
  window.addEventListener('error', (event) => note('error event: ' + event.message));
  window.addEventListener('unhandledrejection', (event) => note('unhandled rejection: ' + event.reason));
  document.addEventListener('securitypolicyviolation', (event) =>
    note('policy violation: ' + event.violatedDirective + ' ' + event.blockedURI));
  window.keysTyped = [];
  let term = null;
  Object.defineProperty(window, 'term', { configurable: true, get: () => term, set: (value) => (term = value) });
  let page = null;
  Object.defineProperty(window, 'tilkicano', {
    configurable: true,
    get: () => page,
    set(value) { page = value; page.onKeys((data) => window.keysTyped.push(data)); },
  });
  ${fixedTime === null ? '' : `const fixed = ${fixedTime.getTime()};
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...args) { if (args.length === 0) super(fixed); else super(...args); }
    static now() { return fixed; }
  }
  window.Date = FixedDate;`}
})();
${extra}
`;
}

/// Serves `dir` on 127.0.0.1 at a free port; resolves to
/// { url, close(), sent, fixedTime, extraScript, offline, files }. `sent` maps each
/// path served to the bytes sent for it; `fixedTime` (a Date, or null) is the
/// time the pages loaded next see; `extraScript` runs after the test's own
/// script; with `offline` set every request fails as with the network gone;
/// `files` maps more paths to recordings served beside the page's files.
export async function serve(dir) {
  const state = { sent: new Map(), fixedTime: FIXED_TIME, offline: false, withRig: true, extraScript: '', files: new Map() };
  const server = createServer((request, response) => {
    if (state.offline) {
      request.socket.destroy();
      return;
    }
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (path === '/rig.js' && state.withRig) {
      response.writeHead(200, { 'Content-Type': TYPES['.js'], 'Cache-Control': 'no-store' });
      response.end(rigScript(state.fixedTime, state.extraScript));
      return;
    }
    if (state.files.has(path)) {
      response.writeHead(200, { 'Content-Type': 'application/x-asciicast', 'Cache-Control': 'no-store' });
      response.end(state.files.get(path));
      return;
    }
    const file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    let body = readFileSync(file);
    state.sent.set(path === '/' ? '/index.html' : path, body.length);
    if (extname(file) === '.html' && state.withRig) {
      const html = body.toString('utf8');
      const at = html.indexOf('<script');
      body = Buffer.from(`${html.slice(0, at)}<script src="rig.js"></script>\n  ${html.slice(at)}`);
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return Object.assign(state, {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  });
}

/// A fresh session of `browser` at the server's page, loaded; `at` is added
/// to its address (such as '#cast=NAME').
export async function openPage(browser, server, { fixedTime = true, at = '', ...options } = {}) {
  server.fixedTime = fixedTime ? FIXED_TIME : null;
  const session = await browser.newSession(options);
  await session.goto(server.url + at);
  return session;
}

/// A file's tests in each engine to test: `body(engine)` is called inside a
/// describe() of the engine's name, the browser launched before its tests
/// and closed after them. `engine` has name, browser (once launched),
/// openPage(options) (a fresh page of server(), the file's server, as
/// openPage above) and onPage([options,] test): test(page) on a fresh page,
/// closed after it, and nothing may have reached its console.
export function forEachEngine(server, body) {
  for (const name of enginesToTest()) {
    describe(name, () => {
      const engine = {
        name,
        browser: null,
        openPage: (options) => openPage(engine.browser, server(), options),
        async onPage(options, test) {
          if (test === undefined) [options, test] = [{}, options];
          const page = await engine.openPage(options);
          try {
            await test(page);
          } finally {
            await page.close();
          }
          assert.deepEqual(page.messages, [], 'messages in the browser console');
        },
      };
      before(async () => {
        engine.browser = await launch(name);
      });
      after(() => engine.browser?.close());
      body(engine);
    });
  }
}

/// Waits until the program waits for a key (true) or has ended (false).
export function settle(session) {
  return session.evaluate(() =>
    Promise.race([window.tilkicano.idle().then(() => true), window.tilkicano.ended().then(() => false)]),
  );
}

/// Resolves once xterm.js has parsed every write so far.
export function parsed(session) {
  return session.evaluate(() => new Promise((done) => window.term.write('', done)));
}

/// The page's screen: the 25 rows (trailing blanks removed) and the cursor
/// (1-based; a pending wrap shown in the last column).
export function readScreen(session) {
  return session.evaluate(() => {
    const buffer = window.term.buffer.active;
    const rows = [];
    for (let y = 0; y < window.term.rows; ++y) {
      // Blanks the program wrote count as trailing blanks too.
      rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).replace(/ +$/, ''));
    }
    const column = Math.min(buffer.cursorX + 1, window.term.cols);
    return { rows, cursor: [buffer.cursorY + 1, column] };
  });
}

/// The bytes of every key event the page handed the program so far.
export async function keysTyped(session) {
  const keys = await session.evaluate(() => window.keysTyped.join(''));
  return Buffer.from(keys, 'utf8');
}

/// The page shows what the keys typed so far give in memory, row for row
/// and with the cursor; returns both screens.
export async function assertShowsMemory(page, what) {
  const shown = await readScreen(page);
  const memory = memoryScreen(await keysTyped(page));
  assert.deepEqual(shown.rows, memory.rows, what);
  assert.deepEqual(shown.cursor, memory.cursor, what);
  return { shown, memory };
}

/// The scripted user's plan at the fixed time of day, from the screen that
/// the keys `typed` lead to (see scripted_user.mjs).
export function scriptedUser({ name, angry = false, typed = '' } = {}) {
  return new ScriptedUser({ root: ROOT, width: WIDTH, height: HEIGHT, timeArgs: FIXED_TIME_ARGS, name, angry, typed });
}

const memoryTool = () => resolve(ROOT, process.env.TILKICANO_MEMORY_SCREEN ?? 'build/test/tests/tilkicano_memory_screen');

/// The plain transcript that the program writes, when its output is not a
/// terminal, for the same keys at the fixed time of day.
export function memoryTranscript(keys) {
  const args = ['--transcript', String(WIDTH), String(HEIGHT), ...FIXED_TIME_ARGS];
  return execFileSync(memoryTool(), args, { input: keys }).toString('utf8');
}

/// The screen the same keys give in memory at the fixed time of day.
export function memoryScreen(keys) {
  const out = execFileSync(memoryTool(), [String(WIDTH), String(HEIGHT), ...FIXED_TIME_ARGS], { input: keys });
  const lines = out.toString('utf8').split('\n');
  const [, row, column] = lines[HEIGHT].split(' ');
  return {
    rows: lines.slice(0, HEIGHT),
    cursor: [Number(row), Number(column)],
    lastLine: lines[HEIGHT + 1] === 'ended last-line',
  };
}

/// The terminal's recording of these keys: the program run with --record in
/// a pseudo-terminal under faketime at the fixed time of day
/// (terminal_cast.py), each key typed once the program waits for it; with
/// '--transcript', the transcript the program prints for them piped to it.
export function terminalCast(keys, ...options) {
  const tool = resolve(ROOT, process.env.TILKICANO_MEMORY_SCREEN ?? 'build/test/tests/tilkicano_memory_screen');
  const program = resolve(ROOT, process.env.TILKICANO_PROGRAM ?? resolve(dirname(tool), '..', 'tilkicano'));
  const script = resolve(ROOT, 'tests/web/terminal_cast.py');
  return execFileSync('/usr/bin/python3', [script, ...options, program, tool], { input: keys }).toString('utf8');
}

// What the page's tests and its benchmark share: a static file server for the
// built page, Debian's chromium driven by playwright-core, the page's screen
// read from xterm.js, the same keys replayed in memory by the memory tool,
// and an answerer that replies to whatever the program asks.
//
// Settings (environment):
//   TILKICANO_PAGE           the built page (default build/web-test/page)
//   TILKICANO_MEMORY_SCREEN  the memory tool (default build/test/tests/tilkicano_memory_screen)
//   TILKICANO_CHROMIUM       the browser (default: chromium found on PATH)
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { delimiter, dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(ROOT, 'platform', 'web', 'package.json'));
const { chromium } = require('playwright-core');

export const WIDTH = 80;
export const HEIGHT = 25;

/// The time of day every test fixes, and the memory tool's arguments for it.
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
};

/// Serves `dir` on 127.0.0.1 at a free port; resolves to { url, close(), sent }
/// where `sent` maps each path served to the bytes sent for it.
export async function serve(dir) {
  const sent = new Map();
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const body = readFileSync(file);
    sent.set(path === '/' ? '/index.html' : path, body.length);
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    sent,
    close: () => new Promise((done) => server.close(done)),
  };
}

function chromiumPath() {
  if (process.env.TILKICANO_CHROMIUM) return process.env.TILKICANO_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(dir, 'chromium');
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error('chromium is not installed (Debian package chromium), or set TILKICANO_CHROMIUM');
}

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true });
}

/// A new page at the fixed time of day (UTC), its console errors collected.
export async function openPage(browser, url, { fixedTime = true } = {}) {
  const context = await browser.newContext({ timezoneId: 'UTC', viewport: { width: 900, height: 720 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  if (fixedTime) await page.clock.setFixedTime(FIXED_TIME);
  // Every key event the terminal hands on, as the program receives it.
  await page.addInitScript(() => {
    window.keysTyped = [];
  });
  await page.goto(url);
  await page.evaluate(() => window.term.onData((data) => window.keysTyped.push(data)));
  return { page, context, errors };
}

/// Waits until the program waits for a key (true) or has ended (false).
export function settle(page) {
  return page.evaluate(() =>
    Promise.race([
      window.tilkicano.idle().then(() => true),
      window.tilkicano.ended().then(() => false),
    ]),
  );
}

/// The page's screen: the 25 rows (trailing blanks removed) and the cursor
/// (1-based; a pending wrap shown in the last column).
export function readScreen(page) {
  return page.evaluate(() => {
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

/// The bytes of every key typed so far, as the terminal sent them.
export async function keysTyped(page) {
  const keys = await page.evaluate(() => window.keysTyped.join(''));
  return Buffer.from(keys, 'utf8');
}

/// The screen the same keys give in memory at the fixed time of day.
export function memoryScreen(keys) {
  const tool = resolve(ROOT, process.env.TILKICANO_MEMORY_SCREEN ?? 'build/test/tests/tilkicano_memory_screen');
  const out = execFileSync(tool, [String(WIDTH), String(HEIGHT), ...FIXED_TIME_ARGS], { input: keys });
  const lines = out.toString('utf8').split('\n');
  const [, row, column] = lines[HEIGHT].split(' ');
  return {
    rows: lines.slice(0, HEIGHT),
    cursor: [Number(row), Number(column)],
    lastLine: lines[HEIGHT + 1] === 'ended last-line',
  };
}

/// Replies to whatever the program asks, read from its screen: the name
/// first, "e" to every (e/h) question, 25 to every other number, a search by
/// halves in the first game, and in the second game Enter (the guess is
/// right) or, for an angry ending, "y" and "d" in turn.
export class Answerer {
  static GAME_ONE_PROMPT = 'tahmin et bakalım..?';
  static GAME_TWO_RULES = 'tahminimde yükselmem gerekirse';

  constructor({ name = 'ali', secondGame = 'right' } = {}) {
    this.name = name;
    this.secondGame = secondGame;
    this.askedName = false;
    this.low = 1;
    this.high = 100;
    this.lastGuess = null;
    this.inSecondGame = false;
    this.secondGameTurns = 0;
  }

  answer({ rows, cursor: [row, column] }) {
    // What stands before the answer: on the cursor's row, or at the end of
    // the row above when the prompt filled its row.
    const prompt = (column > 1 ? rows[row - 1].slice(0, column - 1) : rows[row - 2]).trimEnd();
    if (rows.some((r) => r.includes(Answerer.GAME_TWO_RULES))) this.inSecondGame = true;
    if (prompt.endsWith(Answerer.GAME_ONE_PROMPT)) return this.guess(rows, row);
    if (prompt.endsWith('(e/h)?')) return 'e';
    if (this.inSecondGame) {
      this.secondGameTurns += 1;
      if (this.secondGame === 'right') return '';
      return this.secondGameTurns % 2 ? 'y' : 'd';
    }
    if (!this.askedName) {
      this.askedName = true;
      return this.name;
    }
    return '25';
  }

  guess(rows, row) {
    if (this.lastGuess !== null) {
      const echoed = `${Answerer.GAME_ONE_PROMPT} ${this.lastGuess}`;
      const above = rows.slice(0, row - 1).lastIndexOf(echoed);
      const hint = above >= 0 ? rows.slice(above + 1, row - 1).join(' ') : '';
      if (hint.includes('düş') || hint.includes('aşşalara')) this.high = this.lastGuess - 1;
      else if (hint.includes('çık')) this.low = this.lastGuess + 1;
      else throw new Error(`no hint after the guess ${this.lastGuess}`);
    }
    this.lastGuess = Math.floor((this.low + this.high) / 2);
    return String(this.lastGuess);
  }
}

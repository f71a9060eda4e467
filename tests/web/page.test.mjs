// The page in headless chromium, at a fixed time of day: at every prompt its
// terminal shows, row for row and with the cursor, what the same keys give
// in memory; the conversation ends however it ends with the screen left as
// it is, and no error reaches the browser's console.
//
//   node --test tests/web/
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  Answerer,
  ROOT,
  keysTyped,
  launchBrowser,
  memoryScreen,
  openPage,
  pageDir,
  readScreen,
  serve,
  settle,
} from './page_rig.mjs';

let server;
let browser;

before(async () => {
  server = await serve(pageDir());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/// Runs `body` on a fresh page and checks the console stayed clean.
async function onPage(options, body) {
  if (body === undefined) [options, body] = [{}, options];
  const { page, context, errors } = await openPage(browser, server.url, options);
  try {
    await body(page);
    assert.deepEqual(errors, [], 'errors in the browser console');
  } finally {
    await context.close();
  }
}

/// The page shows what the keys typed so far give in memory.
async function assertShowsMemory(page, what) {
  const shown = await readScreen(page);
  const memory = memoryScreen(await keysTyped(page));
  assert.deepEqual(shown.rows, memory.rows, what);
  assert.deepEqual(shown.cursor, memory.cursor, what);
  return { shown, memory };
}

/// Answers every question until the end; returns how many were asked and
/// what the page reported at the end.
async function converse(page, answerer) {
  let asked = 0;
  while (await settle(page)) {
    const { shown } = await assertShowsMemory(page, `at prompt ${asked + 1}`);
    asked += 1;
    assert.ok(asked < 200, 'too many questions');
    const reply = answerer.answer(shown);
    if (reply) await page.keyboard.type(reply);
    await page.keyboard.press('Enter');
  }
  const { memory } = await assertShowsMemory(page, 'at the end');
  const report = await page.evaluate(() => window.tilkicano.ended());
  assert.equal(report.lastLine, memory.lastLine);
  return { asked, report };
}

test('a whole conversation, then keys that do nothing and a new conversation', () =>
  onPage(async (page) => {
    const { asked, report } = await converse(page, new Answerer());
    assert.ok(asked > 15, `only ${asked} questions`);
    assert.equal(report.lastLine, true);
    const end = await readScreen(page);
    assert.equal(end.rows[end.cursor[0] - 2], 'eeeeyvallah.');

    await page.keyboard.type('abc');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+C');
    await page.evaluate(() => new Promise((parsed) => window.term.write('', parsed)));
    assert.deepEqual(await readScreen(page), end, 'keys after the end changed the screen');

    await page.evaluate(() => (window.keysTyped = []));
    await page.click('#new-conversation');
    assert.equal(await settle(page), true);
    const { shown } = await assertShowsMemory(page, 'the new conversation');
    assert.equal(shown.rows[3], '?');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  }));

test('an angry ending in the second game', () =>
  onPage(async (page) => {
    const { report } = await converse(page, new Answerer({ secondGame: 'angry' }));
    assert.equal(report.lastLine, false);
    assert.equal(await page.isEnabled('#new-conversation'), true);
  }));

test('Ctrl-C breaks the line and ends the conversation', () =>
  onPage(async (page) => {
    assert.equal(await settle(page), true);
    await page.keyboard.type('ali');
    await page.keyboard.press('Enter');
    assert.equal(await settle(page), true);
    await page.keyboard.type('4');
    await page.keyboard.press('Control+C');
    assert.equal(await settle(page), false);
    const { shown, memory } = await assertShowsMemory(page, 'after the break');
    assert.equal(memory.lastLine, false);
    assert.equal(shown.rows[7], '? 4*Break*');
    assert.equal((await page.evaluate(() => window.tilkicano.ended())).lastLine, false);
  }));

test('editing keys and Turkish letters at a question', () =>
  onPage(async (page) => {
    // Each step: the keys pressed (plain text is typed) and the answer line
    // they leave after "? ". Esc comes last: in memory all the keys arrive in
    // one burst, where an Esc followed by more keys reads as Alt.
    const steps = [
      [['veli'], 'veli'],
      [['[Home]', 'A'], 'Aeli'], // over the first letter
      [['[Insert]', 'ş'], 'Aşeli'], // insert mode: pushed in
      [['[End]', '[Backspace]'], 'Aşel'],
      [['[ArrowLeft]', '[ArrowLeft]', '[Delete]'], 'Aşl'],
      [['[Insert]', 'çğ'], 'Aşçğl'], // insert mode again (Left ended it)
      [['[ArrowRight]', '[ArrowRight]', 'x'], 'Aşçğl x'], // Right at the end adds a blank
      [['[Tab]', 'ı'], 'Aşçğl x ı'], // blanks up to position 8
      [['[Control+ArrowLeft]', '[Control+ArrowLeft]', 'İ'], 'Aşçğİ x ı'], // Turkish letters part words
      [['[Control+ArrowRight]', 'ö'], 'Aşçğİ ö ı'],
      [['[Home]', '[ArrowRight]', '[Control+End]', 'ü'], 'Aü'],
      [['[Control+A]', '[Control+D]', '[Control+O]', '[Control+P]', '[Control+Q]', '[Control+S]'], 'Aü☺♦☼►◄‼'],
      [['[Escape]'], ''],
    ];
    assert.equal(await settle(page), true);
    for (const [keys, line] of steps) {
      for (const key of keys) {
        const pressed = /^\[(.+)\]$/.exec(key);
        if (pressed) await page.keyboard.press(pressed[1]);
        else await page.keyboard.type(key);
      }
      assert.equal(await settle(page), true);
      const { shown } = await assertShowsMemory(page, keys.join(' '));
      assert.equal(shown.rows[3], `? ${line}`.trimEnd(), keys.join(' '));
    }
  }));

/// Every glyph of the program's code page table but the blank and U+FFFD.
function codePageGlyphs() {
  const source = readFileSync(join(ROOT, 'console', 'cp857.cpp'), 'utf8');
  const table = source.slice(source.indexOf('kGlyphs'), source.indexOf('};', source.indexOf('kGlyphs')));
  const codes = [...table.matchAll(/0x([0-9A-F]{4})/g)].map((m) => parseInt(m[1], 16));
  assert.equal(codes.length, 256);
  return codes.filter((code) => code !== 0x20 && code !== 0xfffd).map((code) => String.fromCodePoint(code));
}

test('every code page glyph has a glyph in the font, and pasted as an answer stands as in memory', () =>
  onPage(async (page) => {
    const glyphs = codePageGlyphs();
    assert.equal(await settle(page), true);
    await page.keyboard.insertText(glyphs.join(''));
    assert.equal(await settle(page), true);
    const { shown } = await assertShowsMemory(page, 'the pasted glyphs');
    // The line takes the typeable ones (not the glyphs of editing keys, nor 0xFD).
    assert.ok(shown.rows.slice(3, 7).join('').length > 230, 'the pasted glyphs are not on the screen');
    // A glyph no font has is drawn as the same box as an unassigned code point.
    const missing = await page.evaluate((all) => {
      const font = `16px ${window.term.options.fontFamily}`;
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 32;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      const drawn = (text) => {
        context.clearRect(0, 0, 32, 32);
        context.font = font;
        context.fillText(text, 4, 22);
        return context.getImageData(0, 0, 32, 32).data.join();
      };
      const none = drawn('\u{10FFFD}');
      return all.filter((glyph) => drawn(glyph) === none);
    }, glyphs);
    assert.deepEqual(missing, []);
  }));

test('a paste longer than one read, its letters cut between reads, stands as in memory', () =>
  onPage(async (page) => {
    assert.equal(await settle(page), true);
    // Two-byte letters between blanks, 18 bytes a round: the first read of
    // 4096 bytes ends inside the ö of round 228.
    const paste = 'ğ ş ç ö ü ı '.repeat(853);
    assert.equal(Buffer.byteLength(paste), 853 * 18);
    await page.keyboard.insertText(paste);
    assert.equal(await settle(page), true);
    const { shown } = await assertShowsMemory(page, 'after the paste');
    assert.equal(shown.rows[3].slice(0, 7), '? ğ ş ç');
  }));

test('the screen-reader switch reads out the rows and the typed lines', () =>
  // xterm.js times its screen-reader updates by Date, which a fixed clock stops.
  onPage({ fixedTime: false }, async (page) => {
    assert.equal(await settle(page), true);
    await page.check('#screen-reader');
    assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), true);
    await page.keyboard.type('ali');
    await page.keyboard.press('Enter');
    assert.equal(await settle(page), true);
    const rows = page.locator('.xterm-accessibility-tree [role=listitem]');
    await page.waitForFunction(() => document.querySelector('.xterm-accessibility .live-region')?.textContent);
    assert.equal(await rows.nth(3).textContent(), '? ali');
    assert.match(await page.textContent('.xterm-accessibility .live-region'), /kaç yaşındasın\?/);
  }));

test('a screenshot of the first prompt has the terminal size', () =>
  onPage(async (page) => {
    assert.equal(await settle(page), true);
    const terminal = page.locator('#terminal .xterm-screen');
    const box = await terminal.boundingBox();
    const png = await terminal.screenshot();
    // The PNG header: width and height as big-endian words at bytes 16 and 20.
    const size = [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.ok(Math.abs(size[0] - box.width) < 1.5 && Math.abs(size[1] - box.height) < 1.5,
              `a screenshot of ${size.join('x')} for a terminal of ${box.width}x${box.height}`);
    assert.ok(size[0] >= 80 * 7 && size[1] >= 25 * 14, `the terminal is only ${size.join('x')}`);
    const file = join(dirname(pageDir()), 'test-artefacts', 'first-prompt.png');
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, png);
  }));

// The page in Chromium, Firefox and WebKit, at a fixed time of day: at every
// prompt its terminal shows, row for row and with the cursor, what the same
// keys give in memory; the conversation ends however it ends with the screen
// left as it is, and nothing reaches the browser's console.
//
//   node --test tests/web/
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  ROOT,
  assertShowsMemory,
  forEachEngine,
  pageDir,
  parsed,
  readScreen,
  scriptedUser,
  serve,
  settle,
} from './page_rig.mjs';

let server;

before(async () => {
  server = await serve(pageDir());
});

after(() => server?.close());

/// Answers every question until the end, each answer typed by `reply`
/// (keys by default); returns how many were asked and what the page
/// reported at the end.
async function converse(page, user, reply = typeReply) {
  let asked = 0;
  while (await settle(page)) {
    await assertShowsMemory(page, `at prompt ${asked + 1}`);
    asked += 1;
    assert.ok(asked < 200, 'too many questions');
    await reply(page, user.answer());
  }
  const { memory } = await assertShowsMemory(page, 'at the end');
  const report = await page.evaluate(() => window.tilkicano.ended());
  assert.equal(report.lastLine, memory.lastLine);
  assert.equal(report.lastLine, user.lastLine);
  assert.ok(user.done(), `the page asked ${asked} questions, the plan has ${user.answers.length} answers`);
  return { asked, report };
}

async function typeReply(page, text) {
  if (text) await page.type(text);
  await page.press('Enter');
}

/// Every glyph of the program's code page table but the blank and U+FFFD.
function codePageGlyphs() {
  const source = readFileSync(join(ROOT, 'console', 'cp857.cpp'), 'utf8');
  const table = source.slice(source.indexOf('kGlyphs'), source.indexOf('};', source.indexOf('kGlyphs')));
  const codes = [...table.matchAll(/0x([0-9A-F]{4})/g)].map((m) => parseInt(m[1], 16));
  assert.equal(codes.length, 256);
  return codes.filter((code) => code !== 0x20 && code !== 0xfffd).map((code) => String.fromCodePoint(code));
}

forEachEngine(() => server, ({ name: engine, onPage }) => {
  test('a whole conversation, then keys that do nothing and a new conversation', () =>
    onPage(async (page) => {
      const { asked, report } = await converse(page, scriptedUser());
      assert.ok(asked > 15, `only ${asked} questions`);
      assert.equal(report.lastLine, true);
      const end = await readScreen(page);
      assert.equal(end.rows[end.cursor[0] - 2], 'eeeeyvallah.');

      await page.type('abc');
      await page.press('Enter');
      await page.press('Control+C');
      await parsed(page);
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
      const { report } = await converse(page, scriptedUser({ angry: true }));
      assert.equal(report.lastLine, false);
      assert.equal(await page.evaluate(() => document.getElementById('new-conversation').disabled), false);
    }));

  test('Ctrl-C breaks the line and ends the conversation', () =>
    onPage(async (page) => {
      assert.equal(await settle(page), true);
      await page.type('ali');
      await page.press('Enter');
      assert.equal(await settle(page), true);
      await page.type('4');
      await page.press('Control+C');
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
          if (pressed) await page.press(pressed[1]);
          else await page.type(key);
        }
        assert.equal(await settle(page), true);
        const { shown } = await assertShowsMemory(page, keys.join(' '));
        assert.equal(shown.rows[3], `? ${line}`.trimEnd(), keys.join(' '));
      }
    }));

  test('every code page glyph has a glyph in the font, and pasted as an answer stands as in memory', () =>
    onPage(async (page) => {
      const glyphs = codePageGlyphs();
      assert.equal(await settle(page), true);
      await page.insertText(glyphs.join(''));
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
      await page.insertText(paste);
      assert.equal(await settle(page), true);
      const { shown } = await assertShowsMemory(page, 'after the paste');
      assert.equal(shown.rows[3].slice(0, 7), '? ğ ş ç');
    }));

  test('a screenshot of the first prompt shows the terminal', () =>
    onPage(async (page) => {
      assert.equal(await settle(page), true);
      const png = await page.screenshot();
      const box = await page.evaluate(() => {
        const { width, height } = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
        return { width, height, viewport: [innerWidth, innerHeight] };
      });
      // The PNG header: width and height as big-endian words at bytes 16 and 20.
      const size = [png.readUInt32BE(16), png.readUInt32BE(20)];
      assert.ok(size[0] >= box.width && size[1] >= box.height, `a screenshot of ${size.join('x')}`);
      assert.ok(box.width >= 80 * 7 && box.height >= 25 * 14, `the terminal is only ${box.width}x${box.height}`);
      const file = join(dirname(pageDir()), 'test-artefacts', `first-prompt-${engine}.png`);
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, png);
    }));
});

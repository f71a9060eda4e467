// The page on phones and tablets, in each engine: the 80x25 screen fits the
// viewport, a whole conversation can be played with the key bar and text as
// an on-screen keyboard inserts it, the beep is a tone and a flash, and after
// one visit the page plays with the network gone.
//
//   node --test tests/web/
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  assertShowsMemory,
  forEachEngine,
  keysTyped,
  pageDir,
  parsed,
  scriptedUser,
  serve,
  settle,
} from './page_rig.mjs';

let server;

before(async () => {
  server = await serve(pageDir());
});

after(() => server?.close());

// A phone held upright and sideways, a tablet, a desktop window.
const VIEWPORTS = [
  { name: 'phone', width: 390, height: 844, mobile: true },
  { name: 'phone sideways', width: 844, height: 390, mobile: true },
  { name: 'tablet', width: 768, height: 1024, mobile: true },
  { name: 'desktop', width: 900, height: 720, mobile: false },
];

// Where the terminal's cells are, against the viewport the page was given.
function layout() {
  const screen = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
  const frame = document.getElementById('terminal').getBoundingClientRect();
  const scroller = document.documentElement;
  return {
    innerWidth,
    innerHeight,
    pageWidth: scroller.scrollWidth,
    screen: { left: screen.left, right: screen.right, width: screen.width, height: screen.height },
    frame: { top: frame.top, bottom: frame.bottom },
    cell: { width: window.tilkicano.fit.cellWidth, height: window.tilkicano.fit.cellHeight },
    turnNote: !document.getElementById('turn-note').hidden,
    keyBar: !document.getElementById('key-bar').hidden,
  };
}

// Text as an on-screen keyboard composes it: the composition events, with the
// helper textarea's value growing meanwhile, as a phone's input method does.
function compose(text) {
  const area = window.term.textarea;
  area.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
  const before = area.value;
  let composed = '';
  for (const letter of text) {
    composed += letter;
    area.value = before + composed;
    area.dispatchEvent(new CompositionEvent('compositionupdate', { data: composed }));
  }
  area.dispatchEvent(new CompositionEvent('compositionend', { data: composed }));
  // xterm.js takes the composed text from the textarea in a task of its own.
  return new Promise((done) => setTimeout(done, 20));
}

/// Keeps a screenshot of the page's viewport with the test's artefacts.
async function keepScreenshot(page, name) {
  const file = join(dirname(pageDir()), 'test-artefacts', name);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, await page.screenshot());
}

forEachEngine(() => server, ({ name: engine, onPage }) => {
  test('every column and row is on the screen at each viewport', async (t) => {
    for (const viewport of VIEWPORTS) {
      await onPage({ viewport, mobile: viewport.mobile }, async (page) => {
        assert.equal(await settle(page), true);
        await parsed(page);
        const got = await page.evaluate(layout);
        const what = `${viewport.name} ${got.innerWidth}x${got.innerHeight}`;
        // WebKit's window cannot be made as narrow as a phone; it is tested
        // at the narrowest width it takes.
        if (engine !== 'webkit') assert.deepEqual([got.innerWidth, got.innerHeight], [viewport.width, viewport.height]);
        assert.ok(got.pageWidth <= got.innerWidth, `${what}: the page is ${got.pageWidth} px wide`);
        assert.ok(got.screen.left >= 0 && got.screen.right <= got.innerWidth, `${what}: column 80 ends at ${got.screen.right}`);
        assert.ok(Math.abs(got.screen.width - 80 * got.cell.width) < 1, `${what}: the screen is not 80 cells wide`);
        assert.ok(got.screen.height <= got.innerHeight, `${what}: the 25 rows take ${got.screen.height} px`);
        const upright = got.innerWidth < got.innerHeight;
        // Wider than tall, the whole terminal is in view at once.
        if (!upright) assert.ok(got.frame.top >= 0 && got.frame.bottom <= got.innerHeight, `${what}: the terminal is cut`);
        assert.equal(got.turnNote, upright && got.cell.width < 6, `${what}: the note on turning the phone`);
        assert.equal(got.keyBar, viewport.mobile && engine === 'chromium', `${what}: the key bar`);
        t.diagnostic(`${what}: cells ${got.cell.width.toFixed(2)} x ${got.cell.height.toFixed(2)} CSS px`);
        await keepScreenshot(page, `${viewport.name.replace(' ', '-')}-${engine}.png`);
      });
    }
  });

  test('the page refits on resize, and keeps the cursor\'s row in view', () =>
    onPage({ viewport: VIEWPORTS[3] }, async (page) => {
      assert.equal(await settle(page), true);
      const fitted = async () => {
        // A resize refits in the next frame.
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        return page.evaluate(layout);
      };
      const desktop = await fitted();
      await page.resize({ width: 400, height: 700 });
      const narrow = await fitted();
      assert.ok(narrow.screen.right <= narrow.innerWidth, `narrowed: column 80 ends at ${narrow.screen.right}`);
      assert.ok(narrow.cell.width < desktop.cell.width * 0.6, 'the cells did not shrink');
      await page.resize({ width: 900, height: 720 });
      assert.deepEqual((await fitted()).cell, desktop.cell, 'widened again, the cells are as before');

      // Scrolled down to the lines under the terminal, the page brings the
      // cursor's row back into view when the cursor moves.
      await page.resize({ width: 390, height: 460 });
      await fitted();
      const cursorRow = () =>
        page.evaluate(() => {
          const screen = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
          const { cellHeight } = window.tilkicano.fit;
          const top = screen.top + window.term.buffer.active.cursorY * cellHeight;
          return { top, bottom: top + cellHeight, innerHeight };
        });
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await fitted();
      const scrolled = await cursorRow();
      assert.ok(scrolled.bottom < 0, `scrolled, the cursor's row is still at ${scrolled.top}`);
      await page.type('a');
      assert.equal(await settle(page), true);
      await fitted();
      const shown = await cursorRow();
      assert.ok(shown.top >= 0 && shown.bottom <= shown.innerHeight, `the cursor's row at ${shown.top}-${shown.bottom}`);
      await assertShowsMemory(page, 'after the resizes');
    }));

  test('a whole conversation with the key bar and inserted text alone, on a phone', () =>
    onPage({ viewport: VIEWPORTS[0], mobile: true }, async (page) => {
      assert.equal(await settle(page), true);
      // Where the engine has no touch screen, the switch shows the bar.
      if (await page.evaluate(() => document.getElementById('key-bar').hidden)) await page.click('#key-bar-switch');
      const area = await page.evaluate(() => {
        const textarea = window.term.textarea;
        window.blurs = 0;
        textarea.addEventListener('blur', () => (window.blurs += 1));
        return ['autocorrect', 'autocapitalize', 'autocomplete', 'spellcheck'].map((name) => textarea.getAttribute(name));
      });
      assert.deepEqual(area, ['off', 'off', 'off', 'false']);

      // The editing steps of the keyboard test, each key of the bar tapped
      // and the text inserted; Backspace and Enter are the on-screen
      // keyboard's own. (Esc is tapped last, below: in memory all the keys
      // arrive in one burst, where an Esc followed by more keys reads as Alt.)
      const steps = [
        [['veli'], 'veli'],
        [['[home]', 'A'], 'Aeli'],
        [['[ins]', 'ş'], 'Aşeli'],
        [['[end]', '{Backspace}'], 'Aşel'],
        [['[left]', '[left]', '[del]'], 'Aşl'],
        [['[ins]', 'çğ'], 'Aşçğl'],
        [['[right]', '[right]', 'x'], 'Aşçğl x'],
        [['[tab]', 'ı'], 'Aşçğl x ı'],
        [['[ctrl]', '[left]', '[ctrl]', '[left]', 'İ'], 'Aşçğİ x ı'],
        [['[ctrl]', '[right]', 'ö'], 'Aşçğİ ö ı'],
        [['[home]', '[right]', '[ctrl]', '[end]', 'ü'], 'Aü'],
        [['[ctrl]', 'a', '[ctrl]', 'D', '[ctrl]', 'o'], 'Aü☺♦☼'],
        [['[home]', '[ctrl]', '[end]'], ''],
      ];
      for (const [keys, line] of steps) {
        for (const key of keys) {
          const tapped = /^\[(.+)\]$/.exec(key);
          const pressed = /^\{(.+)\}$/.exec(key);
          if (tapped) await page.tap(`#key-bar [data-key="${tapped[1]}"]`);
          else if (pressed) await page.press(pressed[1]);
          else await page.insertText(key);
        }
        assert.equal(await settle(page), true);
        const { shown } = await assertShowsMemory(page, keys.join(' '));
        assert.equal(shown.rows[3], `? ${line}`.trimEnd(), keys.join(' '));
      }
      assert.equal(await page.evaluate(() => document.querySelector('[data-key="ctrl"]').getAttribute('aria-pressed')), 'false');

      // The name composed as an input method does; the scripted user's
      // plan, inserted, goes on from there.
      await page.insertText('ay');
      await page.evaluate(compose, 'şe');
      assert.equal(await settle(page), true);
      await page.press('Enter');
      let user = null;
      let asked = 1;
      while (await settle(page)) {
        user ??= scriptedUser({ typed: await keysTyped(page) });
        const { shown } = await assertShowsMemory(page, `at prompt ${asked + 1}`);
        assert.ok(++asked < 200, 'too many questions');
        if (asked === 9) await keepScreenshot(page, `phone-conversation-${engine}.png`);
        const reply = user.answer();
        if (reply) await page.insertText(reply);
        await page.press('Enter');
      }
      assert.ok(asked > 15, `only ${asked} questions`);
      assert.ok(user.done(), `the page asked ${asked} questions, the plan has ${user.answers.length} answers`);
      await assertShowsMemory(page, 'at the end');
      assert.ok((await keysTyped(page)).toString('utf8').startsWith('veli'), 'the keys typed');
      assert.ok((await keysTyped(page)).toString('utf8').includes('ayşe\r'), 'the composed name');
      assert.equal((await page.evaluate(() => window.tilkicano.ended())).lastLine, true);
      assert.equal(await page.evaluate(() => window.blurs), 0, 'a tap took the focus from the terminal');

      // In new conversations, Ctrl-C from the bar breaks the first answer,
      // and Esc clears it.
      for (const [key, row, running] of [['ctrl-c', '? ali*Break*', false], ['esc', '?', true]]) {
        await page.evaluate(() => (window.keysTyped = []));
        await page.click('#new-conversation');
        assert.equal(await settle(page), true);
        await page.insertText('ali');
        await page.tap(`#key-bar [data-key="${key}"]`);
        assert.equal(await settle(page), running, key);
        const { shown } = await assertShowsMemory(page, key);
        assert.equal(shown.rows[3], row, key);
      }
    }));

  test('each beeping key gives one tone and one flash; no sound before the first key or with the sound off', () =>
    onPage({}, async (page) => {
      assert.equal(await settle(page), true);
      const bells = () => page.evaluate(() => ({ ...window.tilkicano.bells }));
      // A bell before any key: seen, not heard.
      await page.evaluate(() => new Promise((done) => window.term.write('\x07', done)));
      assert.deepEqual(await bells(), { tones: 0, flashes: 1 });
      assert.equal(await page.evaluate(() => document.getElementById('terminal').classList.contains('bell')), true);

      for (const [i, key] of ['ArrowUp', 'ArrowDown', 'Control+G', 'Alt+A'].entries()) {
        await page.press(key);
        assert.equal(await settle(page), true);
        assert.deepEqual(await bells(), { tones: i + 1, flashes: i + 2 }, key);
      }
      // Keys that do not beep give neither.
      await page.type('ab');
      await page.press('Backspace');
      assert.equal(await settle(page), true);
      assert.deepEqual(await bells(), { tones: 4, flashes: 5 });
      await assertShowsMemory(page, 'after the beeps');

      await page.click('#sound');
      await page.press('ArrowUp');
      assert.equal(await settle(page), true);
      assert.deepEqual(await bells(), { tones: 4, flashes: 6 }, 'with the sound off');
    }));

  test('after one visit the page loads and plays with the network gone', () =>
    onPage({}, async (page) => {
      assert.equal(await settle(page), true);
      // The manifest that makes it installable, its icons among the page's files.
      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=manifest]');
        const data = await (await fetch(link.href)).json();
        const icons = await Promise.all(data.icons.map(async (icon) => [icon.src, (await fetch(icon.src)).ok]));
        return { ...data, icons };
      });
      assert.deepEqual(
        [manifest.name, manifest.display, manifest.theme_color, manifest.background_color],
        ['tilkicano', 'standalone', '#000000', '#000000'],
      );
      assert.deepEqual(manifest.icons, [['icon.svg', true], ['icon-192.png', true], ['icon-512.png', true]]);
      if (engine === 'chromium') {
        const cdp = await page.page.createCDPSession();
        const { errors } = await cdp.send('Page.getAppManifest');
        assert.deepEqual(errors, [], 'the manifest as Chromium reads it');
      }
      // The worker takes over the page once it has kept the page's files.
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller) {
          await new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }));
        }
      });
      // One load through the worker keeps the test's own script too.
      await page.reload();
      assert.equal(await settle(page), true);
      server.offline = true;
      try {
        assert.equal(await page.evaluate(() => fetch('page.css?gone').then(() => 'from the cache', () => 'failed')), 'from the cache');
        await page.reload();
        assert.equal(await settle(page), true);
        await page.type('ali');
        await page.press('Enter');
        assert.equal(await settle(page), true);
        const { shown } = await assertShowsMemory(page, 'offline');
        assert.match(shown.rows.join('\n'), /kaç yaşındasın\?/);
      } finally {
        server.offline = false;
      }
    }));
});

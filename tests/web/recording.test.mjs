// The page's recording in Chromium, Firefox and WebKit, at the fixed time of
// day: a whole conversation typed a key at a time, then F3 saves the
// recording and Shift-F3 the transcript. The recording's events (their times
// aside) are those the terminal's recorder writes for the same keys at the
// same time of day, its header the page's, and the transcript the one the
// program prints for the same answers piped to it (the text of the page's
// log too); F3 never reaches the program, the save buttons give the same
// files, and the keys are written on them.
//
// The terminal's side is terminalCast() of page_rig.mjs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  FIXED_TIME,
  forEachEngine,
  keysTyped,
  pageDir,
  scriptedUser,
  serve,
  settle,
  terminalCast,
} from './page_rig.mjs';

/// The header and the events, each line parsed alone, the times left out.
function parse(cast) {
  assert.ok(cast.endsWith('\n'), 'the recording ends with a whole line');
  const [header, ...events] = cast.slice(0, -1).split('\n').map((line) => JSON.parse(line));
  const times = events.map(([time]) => time);
  assert.deepEqual(times, [...times].sort((a, b) => a - b), 'times go back');
  return { header, events: events.map(([, code, data]) => [code, data]) };
}

let server;

before(async () => {
  server = await serve(pageDir());
});

after(() => server?.close());

forEachEngine(() => server, ({ onPage }) => {
  test('a conversation saved as .cast and .txt, the same as the terminal gives, by keys written on the page', () =>
    onPage(async (page) => {
      const user = scriptedUser();
      let asked = 0;
      while (await settle(page)) {
        asked += 1;
        assert.ok(asked < 200, 'too many questions');
        // One key at a time, each once the program waits for it, as the
        // terminal's side types them.
        for (const key of user.answer()) {
          await page.type(key);
          await settle(page);
        }
        await page.press('Enter');
      }
      const keys = await keysTyped(page);

      // What was saved last, once a save of that kind has happened within
      // `ms` (null if none), and once the view has kept its size for 300 ms:
      // a save may show the browser's downloads bar, which shrinks the view a
      // moment later (WebKit's MiniBrowser does), and a click measured before
      // it would land beside its button. The clock is the page's own, since
      // the rig fixes Date.
      const savedAs = (extension, ms = 20000) =>
        page.evaluate(
          ([end, wait]) =>
            new Promise((done) => {
              const until = performance.now() + wait;
              let size = '';
              let since = 0;
              const look = () => {
                const saved = window.tilkicanoRecording.saved;
                const now = performance.now();
                if (!saved?.name.endsWith(end)) {
                  if (now > until) done(null);
                  else setTimeout(look, 20);
                  return;
                }
                const seen = `${innerWidth}x${innerHeight}`;
                if (seen !== size) [size, since] = [seen, now];
                if (now - since >= 300 || now > until + 5000) done(saved);
                else setTimeout(look, 20);
              };
              look();
            }),
          [extension, ms],
        );
      // A button clicked until its save happens, three times at most, in case
      // the view changed between the measure and the click all the same.
      const clickToSave = async (selector, extension) => {
        for (let tries = 0; tries < 3; ++tries) {
          await page.click(selector);
          const saved = await savedAs(extension, 5000);
          if (saved) return saved;
        }
        assert.fail(`${selector} saved nothing`);
      };
      await page.press('F3');
      assert.ok(await savedAs('.cast'), 'F3 saves the recording');
      await page.press('Shift+F3');
      const pressed = await savedAs('.txt');
      assert.ok(pressed, 'Shift-F3 saves the transcript');
      const cast = await clickToSave('#save-cast', '.cast');
      const text = await clickToSave('#save-text', '.txt');
      assert.deepEqual(await keysTyped(page), keys, 'F3 reached the program');

      assert.match(cast.name, /^tilkicano-.*\.cast$/);
      assert.equal(cast.type, 'application/x-asciicast');
      assert.match(text.name, /^tilkicano-.*\.txt$/);
      assert.equal(pressed.text, text.text, 'Shift-F3 saves the transcript');
      const page_ = parse(cast.text);
      const own = parse(terminalCast(keys));
      assert.deepEqual(page_.header, {
        version: 2,
        width: 80,
        height: 25,
        timestamp: FIXED_TIME.getTime() / 1000,
        title: 'tilkicano',
        env: { TERM: 'xterm-256color' },
      });
      assert.deepEqual(page_.events, own.events);
      assert.equal(page_.events.filter(([code]) => code === 'm').length, asked + 1);
      assert.equal(text.text, terminalCast(keys, '--transcript'));

      // The keys are written on the buttons, not only in a tooltip.
      const labels = await page.evaluate(() => ['save-cast', 'save-text'].map((id) => document.getElementById(id).innerText));
      assert.match(labels[0], /\(\.cast\)\s+F3$/);
      assert.match(labels[1], /\(\.txt\)\s+Shift-F3$/);
    }));
});

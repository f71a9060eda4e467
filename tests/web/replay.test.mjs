// The page's replay of a recording in Chromium, Firefox and WebKit: the
// terminal's recording of a whole conversation (the program run with
// --record in a pseudo-terminal at the fixed time of day), opened from the
// address, shows at each of its markers what the same keys give in memory,
// the previous question goes back, #t= lands on the screen of its moment,
// and pause and speed act on the clock.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  enginesToTest,
  launch,
  memoryScreen,
  openPage,
  pageDir,
  scriptedUser,
  serve,
  terminalCast,
} from './page_rig.mjs';

let server;
let answers;
let cast;

before(async () => {
  server = await serve(pageDir());
  const user = scriptedUser();
  answers = user.answers.map((answer) => answer + '\r');
  cast = terminalCast(Buffer.from(answers.join(''), 'utf8'));
  server.files.set('/kayit.cast', cast);
  // The same a hundred times slower, for the clock's checks.
  const [header, ...events] = cast.trim().split('\n');
  const slow = events.map((line) => JSON.parse(line)).map(([time, ...rest]) => JSON.stringify([time * 100, ...rest]));
  server.files.set('/yavas.cast', [header, ...slow].join('\n') + '\n');
});

after(() => server?.close());

/// The replay's screen, read as the page's tests read the conversation's.
function replayScreen(page) {
  return page.evaluate(async () => {
    await window.tilkicanoReplay.idle();
    const term = window.tilkicanoReplay.term;
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < term.rows; ++y) {
      rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).replace(/ +$/, ''));
    }
    return { rows, cursor: [buffer.cursorY + 1, Math.min(buffer.cursorX + 1, term.cols)] };
  });
}

async function opened(page) {
  for (let i = 0; i < 200; ++i) {
    if (await page.evaluate(() => window.tilkicanoReplay.player !== null)) return;
    await new Promise((done) => setTimeout(done, 25));
  }
  throw new Error('the recording never opened');
}

function assertMemory(shown, keys, what) {
  const memory = memoryScreen(Buffer.from(keys, 'utf8'));
  assert.deepEqual(shown.rows, memory.rows, what);
  assert.deepEqual(shown.cursor, memory.cursor, what);
}

/// A marker (from the fourth on) whose next event comes later than it, and
/// a moment between the two: the screen there is the marker's.
function momentAfterAMark() {
  const events = cast.trim().split('\n').slice(1).map((line) => JSON.parse(line));
  const marks = events.flatMap(([, code], i) => (code === 'm' ? [i] : []));
  for (let k = 3; k < marks.length - 1; ++k) {
    const [at] = events[marks[k]];
    const [next] = events[marks[k] + 1];
    if (next > at) return { k, t: (at + next) / 2 };
  }
  throw new Error('every marker has an event of its own time after it');
}

for (const engine of enginesToTest()) {
  describe(engine, () => {
    let browser;

    before(async () => {
      browser = await launch(engine);
    });

    after(() => browser?.close());

    test('each question and back one', async () => {
      const page = await openPage(browser, server);
      await page.goto(`${server.url}#cast=kayit.cast`);
      try {
        await opened(page);
        // Stopped at the start: the recording's first events share its
        // first millisecond, so no moment stands before the first question.
        await page.evaluate(() => {
          window.tilkicanoReplay.player.setPlaying(false);
          window.tilkicanoReplay.player.jumpTo(0);
        });
        const marks = await page.evaluate(() => window.tilkicanoReplay.player.state().marks.length);
        assert.equal(marks, answers.length + 1, 'a marker at each question and at the end');
        for (let k = 0; k < answers.length; ++k) {
          await page.click('#replay-next');
          assertMemory(await replayScreen(page), answers.slice(0, k).join(''), `at question ${k + 1}`);
        }
        await page.click('#replay-next');
        assertMemory(await replayScreen(page), answers.join(''), 'at the end');
        await page.click('#replay-previous');
        assertMemory(await replayScreen(page), answers.slice(0, -1).join(''), 'back at the last question');

      } finally {
        await page.close();
      }
      assert.deepEqual(page.messages, [], 'messages in the browser console');
    });

    test('pause stops the clock and the speed multiplies it', async () => {
      const page = await openPage(browser, server);
      await page.goto(`${server.url}#cast=yavas.cast&t=0`);
      try {
        await opened(page);
        const state = () => page.evaluate(() => window.tilkicanoReplay.player.state());
        const wait = (ms) => new Promise((done) => setTimeout(done, ms));
        await page.evaluate(() => {
          const select = document.getElementById('replay-speed');
          select.value = '4';
          select.dispatchEvent(new Event('change'));
        });
        await page.click('#replay-play');
        const first = await state();
        const start = performance.now();
        await wait(300);
        const second = await state();
        const wall = (performance.now() - start) / 1000;
        assert.equal(first.playing, true);
        assert.equal(first.speed, 4);
        // Four seconds of the recording a second, give or take the driver's round trips.
        const rate = (second.time - first.time) / wall;
        assert.ok(rate > 2.5 && rate < 5.5, `the clock ran ${rate} times as fast as the wall`);
        await page.click('#replay-play');
        const paused = await state();
        await wait(100);
        assert.equal(paused.playing, false);
        assert.equal((await state()).time, paused.time, 'the clock runs while paused');
      } finally {
        await page.close();
      }
      assert.deepEqual(page.messages, [], 'messages in the browser console');
    });

    test('#t= lands on the screen of its moment, and the link names the moment shown', async () => {
      const page = await openPage(browser, server);
      try {
        const { k, t } = momentAfterAMark();
        await page.goto(`${server.url}#cast=kayit.cast&t=${t}`);
        await opened(page);
        assertMemory(await replayScreen(page), answers.slice(0, k).join(''), `#t=${t}`);
        const link = await page.evaluate(() => document.getElementById('replay-link').getAttribute('href'));
        assert.equal(link, `#cast=kayit.cast&t=${t.toFixed(3)}`);
        await page.evaluate(() => (location.hash = '#cast=kayit.cast&t=100000'));
        await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
        assertMemory(await replayScreen(page), answers.join(''), 'past the end');
      } finally {
        await page.close();
      }
      assert.deepEqual(page.messages, [], 'messages in the browser console');
    });
  });
}

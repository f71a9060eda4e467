// The page's replay of a recording in Chromium, Firefox and WebKit: the
// terminal's recording of a whole conversation (the program run with
// --record in a pseudo-terminal at the fixed time of day), opened from the
// address, shows at each of its markers what the same keys give in memory,
// the previous question goes back, #t= lands on the screen of its moment,
// and pause and speed act on the clock, whose time shown runs on through a
// long wait for an answer. The replay is a replay: a frame and a title, no
// conversation begun or going on under it, Esc and its close control back
// to the conversation; a recording opened from a file has no link and says
// why.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  assertShowsMemory,
  forEachEngine,
  memoryScreen,
  pageDir,
  scriptedUser,
  serve,
  settle,
  terminalCast,
} from './page_rig.mjs';

let server;
let answers;
let cast;

// A prompt, then a wait of half a minute for its answer.
const WAITING_CAST = [
  JSON.stringify({ version: 2, width: 80, height: 25 }),
  JSON.stringify([0.0, 'o', 'ali?\r\n? ']),
  JSON.stringify([0.001, 'm', 'ali?']),
  JSON.stringify([30.0, 'o', 'x']),
  '',
].join('\n');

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
  server.files.set('/bekle.cast', WAITING_CAST);
});

after(() => server?.close());

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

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

/// Waits until `done(arg)` (run in the page) is true.
async function until(page, done, what, arg) {
  for (let i = 0; i < 200; ++i) {
    if (await page.evaluate(done, arg)) return;
    await pause(25);
  }
  throw new Error(`${what} never came`);
}

const opened = (page) => until(page, () => window.tilkicanoReplay.player !== null, 'the recording');

const state = (page) => page.evaluate(() => window.tilkicanoReplay.player.state(performance.now()));

/// Clicks a control of the replay and waits until the player stands at
/// event `index`: a driver's click may come back before the page has had it.
async function step(page, selector, index) {
  await page.click(selector);
  await until(page, (i) => window.tilkicanoReplay.player.index === i, `event ${index} after ${selector}`, index);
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

/// What of the page is seen while a replay is open, or not.
function seen() {
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility === 'visible';
  const replay = document.getElementById('replay');
  return {
    replay: shown(replay),
    framed: parseFloat(getComputedStyle(replay).borderTopWidth) > 0,
    title: document.getElementById('replay-title').textContent,
    conversation: shown(document.getElementById('terminal')),
    controls: shown(document.getElementById('new-conversation')),
    link: shown(document.getElementById('replay-link')),
    noLink: shown(document.getElementById('replay-no-link')),
    hash: location.hash,
  };
}

forEachEngine(() => server, (engine) => {
  test('each question and back one', () =>
    engine.onPage({ at: '#cast=kayit.cast' }, async (page) => {
      await opened(page);
      // Stopped at the start: the recording's first events share its first
      // millisecond, so no moment stands before the first question.
      await page.evaluate(() => {
        const replay = window.tilkicanoReplay;
        replay.act((player, now) => {
          player.setPlaying(false, now);
          return player.jumpTo(0, now);
        });
      });
      const { marks } = await state(page);
      assert.equal(marks.length, answers.length + 1, 'a marker at each question and at the end');
      for (let k = 0; k < answers.length; ++k) {
        await step(page, '#replay-next', marks[k] + 1);
        assertMemory(await replayScreen(page), answers.slice(0, k).join(''), `at question ${k + 1}`);
      }
      await step(page, '#replay-next', marks[answers.length] + 1);
      assertMemory(await replayScreen(page), answers.join(''), 'at the end');
      await step(page, '#replay-previous', marks[answers.length - 1] + 1);
      assertMemory(await replayScreen(page), answers.slice(0, -1).join(''), 'back at the last question');
    }));

  test('pause stops the clock and the speed multiplies it', () =>
    engine.onPage({ at: '#cast=yavas.cast&t=0' }, async (page) => {
      await opened(page);
      await page.evaluate(() => {
        const select = document.getElementById('replay-speed');
        select.value = '4';
        select.dispatchEvent(new Event('change'));
      });
      await page.click('#replay-play');
      await until(page, () => window.tilkicanoReplay.player.playing, 'playing');
      const first = await state(page);
      const start = performance.now();
      await pause(300);
      const second = await state(page);
      const wall = (performance.now() - start) / 1000;
      assert.equal(first.speed, 4);
      // Four seconds of the recording a second, give or take the driver's round trips.
      const rate = (second.time - first.time) / wall;
      assert.ok(rate > 2.5 && rate < 5.5, `the clock ran ${rate} times as fast as the wall`);
      await page.click('#replay-play');
      await until(page, () => !window.tilkicanoReplay.player.playing, 'paused');
      const paused = await state(page);
      await pause(100);
      assert.equal((await state(page)).time, paused.time, 'the clock runs while paused');
    }));

  test('the clock shown runs through a wait for an answer', () =>
    engine.onPage({ at: '#cast=bekle.cast' }, async (page) => {
      await opened(page);
      const clock = () => page.evaluate(() => document.getElementById('replay-time').textContent);
      await until(page, () => window.tilkicanoReplay.player.index === 2, 'the question');
      const before = await clock();
      await pause(600);
      const later = await clock();
      const seconds = (text) => Number(/^([0-9.]+) \/ 30\.0 s$/.exec(text)?.[1]);
      assert.ok(seconds(later) - seconds(before) >= 0.3, `the clock showed ${before}, then ${later}`);
      assert.equal((await state(page)).index, 2, 'an event came in the wait');
    }));

  test('#t= lands on the screen of its moment, and the link names the moment shown', () =>
    engine.onPage(async (page) => {
      const { k, t } = momentAfterAMark();
      await page.goto(`${server.url}#cast=kayit.cast&t=${t}`);
      await opened(page);
      assertMemory(await replayScreen(page), answers.slice(0, k).join(''), `#t=${t}`);
      const link = await page.evaluate(() => document.getElementById('replay-link').getAttribute('href'));
      assert.equal(link, `#cast=kayit.cast&t=${t.toFixed(3)}`);
      assert.equal((await page.evaluate(seen)).noLink, false);
      await page.evaluate(() => (location.hash = '#cast=kayit.cast&t=100000'));
      await until(page, () => window.tilkicanoReplay.player.state(0).time === 100000, 'the moment past the end');
      assertMemory(await replayScreen(page), answers.join(''), 'past the end');
    }));

  test('opened from the address, a framed replay and no conversation under it; Esc goes to one', () =>
    engine.onPage({ at: '#cast=kayit.cast' }, async (page) => {
      await opened(page);
      await pause(300);
      const shown = await page.evaluate(seen);
      assert.deepEqual(
        [shown.replay, shown.framed, shown.conversation, shown.controls, shown.link, shown.noLink],
        [true, true, false, false, true, false],
        'the replay, its frame, the conversation and its controls, the link, the word on links',
      );
      assert.equal(shown.title, 'Kayıt oynatılıyor / Replay of a recording');
      assert.equal(await page.evaluate(() => window.tilkicano.begun()), 0, 'a conversation began under the replay');
      await page.press('Escape');
      assert.equal(await settle(page), true);
      const back = await page.evaluate(seen);
      assert.deepEqual([back.replay, back.conversation, back.controls, back.hash], [false, true, true, '']);
      assert.equal(await page.evaluate(() => window.tilkicano.begun()), 1);
      await assertShowsMemory(page, 'the conversation after the replay');
    }));

  test('a file dropped in a conversation holds it, has no link and says why; Close gives the conversation back', () =>
    engine.onPage(async (page) => {
      assert.equal(await settle(page), true);
      await page.type('ali');
      await page.press('Enter');
      assert.equal(await settle(page), true);
      await page.evaluate((text) => {
        // A drop as the browser gives it, with the file's data alone.
        const drop = new Event('drop', { bubbles: true, cancelable: true });
        const file = new File([text], 'kayit.cast', { type: 'application/x-asciicast' });
        Object.defineProperty(drop, 'dataTransfer', { value: { files: [file] } });
        document.body.dispatchEvent(drop);
      }, cast);
      await opened(page);
      const shown = await page.evaluate(seen);
      assert.deepEqual([shown.replay, shown.conversation, shown.link, shown.noLink], [true, false, false, true]);
      assert.match(
        await page.evaluate(() => document.getElementById('replay-no-link').textContent),
        /opened from a file has no link/,
      );
      assert.equal(await page.evaluate(() => document.getElementById('replay-name').textContent), 'kayit.cast');
      await page.click('#replay-close');
      await until(page, () => !window.tilkicanoReplay.active, 'the close');
      assert.equal(await settle(page), true);
      assert.equal((await page.evaluate(seen)).conversation, true);
      assert.equal(await page.evaluate(() => window.tilkicano.begun()), 1, 'a new conversation began');
      await page.type('4');
      await page.press('Enter');
      assert.equal(await settle(page), true);
      await assertShowsMemory(page, 'the conversation went on');
    }));

  test('a recording of another site is refused in words, and the conversation begins', () =>
    engine.onPage({ at: '#cast=http://example.invalid/kayit.cast' }, async (page) => {
      assert.equal(await settle(page), true);
      assert.equal(
        await page.evaluate(() => document.getElementById('replay-note').textContent),
        'Yalnızca bu sitenin kayıtları / Only recordings of this site',
      );
      const shown = await page.evaluate(seen);
      assert.deepEqual([shown.replay, shown.conversation], [false, true]);
      assert.equal(await page.evaluate(() => window.tilkicano.begun()), 1);
    }));
});

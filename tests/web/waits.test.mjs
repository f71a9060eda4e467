// The page built with the default tick: how its waits behave while the page
// is hidden and after it is shown again, and while a replay holds the
// conversation. A headless page is never hidden, so the test plays the
// browser's part: document.hidden as it sets it, and timers of at least a
// second while hidden, as browsers give hidden pages.
//
//   TILKICANO_PAGE_WITH_WAITS=build/web/page node --test tests/web/
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { assertShowsMemory, forEachEngine, pageDir, serve, settle } from './page_rig.mjs';

const HIDDEN_TIMER_MS = 1000;
const SHOWN_AT_WRITE = 5;

let server;

before(async () => {
  server = await serve(pageDir(process.env.TILKICANO_PAGE_WITH_WAITS ?? 'build/web/page'));
  const header = JSON.stringify({ version: 2, width: 80, height: 25 });
  server.files.set('/kayit.cast', `${header}\n${JSON.stringify([0.0, 'o', 'kayıt'])}\n`);
});

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

after(() => server?.close());

// Plays the browser's part for a hidden page, before the page's own scripts:
// hidden until the program's write number showAt (never hidden when null),
// timers of at least hiddenTimerMs while hidden, the time of each write kept.
function hiddenPageScript(hiddenTimerMs, showAt) {
  return `(() => {
  let hidden = ${showAt !== null};
  Object.defineProperty(document, 'hidden', { get: () => hidden });
  const setTimeoutOf = window.setTimeout.bind(window);
  window.setTimeout = (callback, ms, ...rest) =>
    setTimeoutOf(callback, hidden ? Math.max(ms ?? 0, ${hiddenTimerMs}) : ms, ...rest);
  window.writeTimes = [];
  const rigTerm = Object.getOwnPropertyDescriptor(window, 'term');
  Object.defineProperty(window, 'term', {
    get: rigTerm.get,
    set(term) {
      rigTerm.set(term);
      const write = term.write.bind(term);
      term.write = (data, callback) => {
        if (data.length > 0 && window.writeTimes.push(performance.now()) === ${showAt}) {
          hidden = false;
          document.dispatchEvent(new Event('visibilitychange'));
        }
        return write(data, callback);
      };
    },
  });
})();`;
}

forEachEngine(() => server, (engine) => {
  /// Loads the page, hidden until the program's write number `showAt` when
  /// given, and returns the times of its writes up to the first prompt.
  async function greetingWrites(showAt) {
    server.extraScript = hiddenPageScript(HIDDEN_TIMER_MS, showAt);
    const page = await engine.openPage();
    try {
      assert.equal(await settle(page), true);
      return await page.evaluate(() => window.writeTimes);
    } finally {
      server.extraScript = '';
      await page.close();
      assert.deepEqual(page.messages, []);
    }
  }

  test('hidden, the page types slowly; shown again, it goes on at its normal pace', async () => {
    const shown = await greetingWrites(null);
    const hidden = await greetingWrites(SHOWN_AT_WRITE);
    assert.equal(hidden.length, shown.length, 'the same greeting');
    const at = SHOWN_AT_WRITE - 1;

    // Each wait while hidden sleeps one slow timer at least, with no catching up after it.
    const hiddenMs = hidden[at] - hidden[1];
    assert.ok(hiddenMs >= (at - 1) * HIDDEN_TIMER_MS * 0.9, `${at - 1} steps took ${hiddenMs} ms while hidden`);

    // Shown again, the rest takes the time it takes when the page was never hidden.
    const rest = (times) => times[times.length - 1] - times[at];
    const tolerance = Math.max(150, rest(shown) * 0.05);
    assert.ok(
      Math.abs(rest(hidden) - rest(shown)) < tolerance,
      `the rest of the greeting took ${rest(hidden)} ms after being hidden, ${rest(shown)} ms without`,
    );
    assert.ok(rest(shown) > 1000, `only ${rest(shown)} ms of greeting after step ${SHOWN_AT_WRITE}`);
  });

  test('a replay opened while the persona types holds the conversation; closed, it goes on', () => {
    server.extraScript = hiddenPageScript(HIDDEN_TIMER_MS, null);
    return engine.onPage(async (page) => {
      const writes = () => page.evaluate(() => window.writeTimes.length);
      while ((await writes()) < 3) await pause(20);
      await page.evaluate(() => (location.hash = '#cast=kayit.cast'));
      while (!(await page.evaluate(() => window.tilkicanoReplay.player !== null))) await pause(20);
      // The wait under way when the replay opened may end with its write.
      await pause(200);
      const held = await writes();
      await pause(800);
      assert.equal(await writes(), held, 'the persona typed under the replay');
      await page.press('Escape');
      assert.equal(await settle(page), true);
      assert.ok((await writes()) > held + 5, 'the greeting did not go on');
      await assertShowsMemory(page, 'the greeting after the replay');
    }).finally(() => (server.extraScript = ''));
  });
});

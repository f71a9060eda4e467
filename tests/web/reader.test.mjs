// The page for a player who cannot see the screen, in each engine: the
// conversation's log is, heard in order, the plain transcript that the
// program writes for the same keys, each piece added once; the answer field
// holds the answer; the end is announced; the keyboard reaches the controls
// from the terminal and back; and axe-core finds nothing in any state.
//
//   node --test tests/web/
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';

import {
  ROOT,
  forEachEngine,
  keysTyped,
  memoryTranscript,
  pageDir,
  scriptedUser,
  serve,
  settle,
  terminalCast,
} from './page_rig.mjs';

const require = createRequire(`${ROOT}/platform/web/package.json`);
const axeSource = require('axe-core').source;

let server;

before(async () => {
  server = await serve(pageDir());
  // Before the page's own scripts: every change to the log, in order, from
  // the start; and axe-core.
  server.extraScript = `(() => {
  window.logChanges = [];
  new MutationObserver((records) => {
    for (const record of records) {
      window.logChanges.push({
        type: record.type,
        added: [...record.addedNodes].map((node) => ({
          element: node.nodeType === Node.ELEMENT_NODE,
          text: node.textContent,
          open: node.nodeType === Node.ELEMENT_NODE && node.dataset.open !== undefined,
        })),
        removed: record.removedNodes.length,
        target: record.target === document.getElementById('conversation-log'),
      });
    }
  }).observe(document.getElementById('conversation-log'),
             { childList: true, subtree: true, characterData: true, attributes: true });
})();
${axeSource}
`;
});

after(() => server?.close());

/// The log as the transcript it stands for: each element a line, or the
/// start of one (a prompt) whose rest is the next element.

/// What the log must hold for a transcript: its lines less the blank ones
/// and the bare prompts left empty, then, once the conversation is over,
/// the end's line.
const logOf = (transcript, ended) =>
  `${NOTE}\n` +
  transcript.split('\n').filter((line) => line.trim() !== '' && line.trim() !== '?').map((line) => `${line}\n`).join('') +
  (ended ? `${END_LINE}\n` : '');
const END_LINE = 'Konuşma bitti. The conversation is over.';
/// The log's first piece: the page's note on the switch.
const NOTE = 'Ekran okuyucu mu kullanıyorsunuz? F2 sizi Ekran okuyucu kutusuna götürür. With a screen reader? F2 goes to the Screen reader switch.';

/// Resolves once the log's last piece is the end's line (the log adds what
/// comes a moment after each key, one piece at a time).
const logEnded = (page) =>
  page.evaluate(
    (end) =>
      new Promise((done) => {
        const look = () =>
          document.getElementById('conversation-log').lastElementChild?.textContent === end ? done() : setTimeout(look, 50);
        look();
      }),
    END_LINE,
  );
function logText(changes) {
  let text = '';
  for (const change of changes) {
    for (const node of change.added) text += node.text + (node.open ? '' : '\n');
  }
  return text;
}

const outline = (page) => page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);

const focused = (page) =>
  page.evaluate(() => document.activeElement?.id || document.activeElement?.className || null);

/// The answer field's value once the page has shown the program's last word.
const fieldValue = (page) =>
  page.evaluate(() => new Promise((done) => setTimeout(() => done(window.term.textarea.value), 0)));

async function axeViolations(page, what) {
  const found = await page.evaluate(async () => {
    const results = await window.axe.run(document);
    return results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(found, [], `axe-core ${what}`);
}

/// Text as the accessibility tree gives it, its blanks run together.
const spoken = (text) => text.replace(/\s+/g, ' ').trim();

/// Every text the accessibility tree of Chromium reads, by its DevTools
/// protocol.
async function accessibleTexts(page) {
  const cdp = await page.page.createCDPSession();
  await cdp.send('Accessibility.enable');
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  return nodes
    .filter((node) => !node.ignored && node.role?.value === 'StaticText')
    .map((node) => spoken(String(node.name?.value ?? '')))
    .filter(Boolean);
}

forEachEngine(() => server, ({ name: engine, onPage }) => {
    test('with the switch on, the log is the transcript, each line added once, and the end is announced', () =>
      onPage(async (page) => {
        assert.equal(await settle(page), true);
        await axeViolations(page, 'at the first question');
        // Keyboard only: to the switch, on, and back to the terminal.
        await page.press('Tab');
        assert.equal(await focused(page), 'screen-reader');
        await page.press(' ');
        await page.press('Shift+Tab');
        assert.equal(await focused(page), 'xterm-helper-textarea');
        assert.equal(await page.evaluate(() => document.getElementById('screen-reader').checked), true);
        assert.equal((await keysTyped(page)).length, 0, 'keys reached the program');
        assert.equal(
          await page.evaluate(() => window.term.textarea.getAttribute('aria-label')),
          'Cevabınız / Your answer',
        );

        const user = scriptedUser();
        let asked = 0;
        while (await settle(page)) {
          asked += 1;
          assert.equal(await fieldValue(page), '', `the field at question ${asked}`);
          const answer = user.answer();
          if (answer) await page.type(answer);
          assert.equal(await settle(page), true);
          assert.equal(await fieldValue(page), answer.trimEnd(), `the field holds answer ${asked}`);
          if (asked === 5) await axeViolations(page, 'in the middle of the conversation');
          await page.press('Enter');
        }
        assert.ok(user.done() && asked > 15, `${asked} questions`);
        await page.evaluate(() => window.tilkicano.ended());

        const transcript = memoryTranscript(await keysTyped(page));
        await logEnded(page);
        const changes = await page.evaluate(() => window.logChanges);
        // Only elements added to the log itself, one at a time: nothing
        // replaced, grown or taken away.
        for (const change of changes) {
          assert.equal(change.type, 'childList');
          assert.equal(change.target, true);
          assert.equal(change.removed, 0);
          assert.deepEqual(change.added.map((node) => node.element), [true]);
        }
        assert.equal(logText(changes), logOf(transcript, true));
        const lines = transcript.split('\n');
        assert.ok(lines.includes('eeeeyvallah.'), 'the last line');
        // A bare prompt comes with its answer, never alone; a prompt after
        // words of its question comes before it.
        const pieces = changes.map((change) => change.added[0].text);
        assert.ok(!pieces.some((text) => text.trim() === '?'), 'a prompt alone');
        assert.ok(pieces.includes('? ali'), 'the name with its prompt');
        assert.ok(pieces.includes('(e/h)?') && pieces.includes(' e'), 'a yes-no question, then its answer');
        // No name on the region, which a reader would say before each line;
        // the heading before it names it.
        assert.deepEqual(
          await page.evaluate(() => {
            const log = document.getElementById('conversation-log');
            return [log.getAttribute('aria-label'), log.previousElementSibling.tagName, log.previousElementSibling.textContent];
          }),
          [null, 'H2', 'Konuşma / Conversation'],
        );

        // The focus moves once the end has had time to be heard, or at the
        // first key after the end.
        await page.press('Escape');
        assert.equal(await focused(page), 'new-conversation');
        assert.equal(await outline(page), 'solid', 'the focus is seen');
        assert.equal(pieces.at(-1), END_LINE);
        await axeViolations(page, 'at the end');

        if (engine === 'chromium') {
          // The conversation is read once: from the log, not from the
          // terminal's rows, which the tree does not hold.
          const texts = await accessibleTexts(page);
          const logged = await page.evaluate(() =>
            [...document.querySelectorAll('#conversation-log > *')].map((e) => e.textContent),
          );
          const entries = logged.map(spoken);
          for (const line of ['ben tilkicano...', 'eeeeyvallah.', 'kaç yaşındasın?']) assert.ok(entries.includes(line), line);
          for (const line of new Set(entries.filter((entry) => entry && entry !== END_LINE))) {
            const inLog = entries.filter((entry) => entry === line).length;
            assert.equal(texts.filter((text) => text === line).length, inLog, `"${line}" in the tree`);
          }
          assert.equal(texts.filter((text) => text.includes('tilkicano...')).length, 1);
        }
      }));

    test('a refused answer and a break are marked as English, and the field empties', () =>
      onPage(async (page) => {
        assert.equal(await settle(page), true);
        await page.type('ali');
        await page.press('Enter');
        assert.equal(await settle(page), true);
        await page.type('abc');
        await page.press('Enter');
        assert.equal(await settle(page), true);
        assert.equal(await fieldValue(page), '');
        await page.type('4');
        await page.press('Control+C');
        assert.equal(await settle(page), false);
        await logEnded(page);
        const entries = await page.evaluate(() =>
          [...document.querySelectorAll('#conversation-log > *')].map((entry) => ({
            text: entry.textContent,
            english: [...entry.querySelectorAll('[lang=en]')].map((part) => part.textContent),
          })),
        );
        const redo = entries.find((entry) => entry.text === 'Redo from start');
        assert.deepEqual(redo?.english, ['Redo from start']);
        assert.deepEqual(entries.at(-2), { text: '? 4*Break*', english: ['*Break*'] });
        assert.deepEqual(entries.at(-1), { text: END_LINE, english: ['The conversation is over.'] });
        assert.equal(logText(await page.evaluate(() => window.logChanges)), logOf(memoryTranscript(await keysTyped(page)), true));
        // The switch is off: the focus stays where it was.
        assert.equal(await focused(page), 'xterm-helper-textarea');
      }));

    test("a recording played is heard too: the replay's log fills with its lines as it plays", () =>
      onPage(async (page) => {
        const keys = Buffer.from('ali\rabc\r25\r\x03');
        const cast = terminalCast(keys);
        await page.evaluate((text) => {
          window.tilkicanoReplay.open(text);
          window.tilkicanoReplay.act((player, now) => (player.setSpeed(4, now), []));
        }, cast);
        const lines = memoryTranscript(keys).split('\n').filter((line) => line.trim() !== '');
        // Up to the last question, whose break ends the recording.
        const wanted = lines.slice(0, -1);
        const heard = await page.evaluate(
          (count) =>
            new Promise((done) => {
              const look = () => {
                const pieces = [...document.querySelectorAll('#replay-log > *')];
                if (pieces.filter((p) => p.dataset.open === undefined).length >= count) {
                  done(pieces.map((p) => p.textContent + (p.dataset.open === undefined ? '\n' : '')).join(''));
                } else setTimeout(look, 100);
              };
              look();
            }),
          wanted.length,
        );
        assert.equal(heard.split('\n').slice(0, wanted.length).join('\n'), wanted.join('\n'));
      }));

    test('the keyboard leaves the terminal and comes back, and the switch is remembered', () =>
      onPage(async (page) => {
        assert.equal(await settle(page), true);
        await page.press('Tab');
        assert.equal(await focused(page), 'screen-reader', 'the first Tab');
        await page.press('Shift+Tab');
        assert.equal(await focused(page), 'xterm-helper-textarea');
        await page.type('al');
        // Off: Tab is the program's, F2 leaves.
        await page.press('Tab');
        assert.equal(await focused(page), 'xterm-helper-textarea');
        await page.press('F2');
        assert.equal(await focused(page), 'screen-reader', 'F2');
        assert.equal(await outline(page), 'solid', 'the focus is seen');
        assert.equal((await keysTyped(page)).toString(), 'al\t');
        await axeViolations(page, 'on the switch');
        // On: Tab and Shift-Tab move on as on any page.
        await page.press(' ');
        await page.press('Shift+Tab');
        assert.equal(await focused(page), 'xterm-helper-textarea');
        await page.press('Tab');
        assert.equal(await focused(page), 'screen-reader');
        for (const control of ['sound', 'key-bar-switch']) {
          await page.press('Tab');
          assert.equal(await focused(page), control);
          assert.equal(await outline(page), 'solid', `the focus is seen on ${control}`);
        }
        assert.equal((await keysTyped(page)).toString(), 'al\t');
        // Remembered in the next visit.
        await page.reload();
        assert.equal(await settle(page), true);
        assert.equal(await page.evaluate(() => document.getElementById('screen-reader').checked), true);
      }));
});

// The page's benchmark figures, each beside its limit measured in the same
// run, with PASS or FAIL where there is a target. The benchmark program
// (bench/) runs this script and puts its rows into its own table; alone it
// prints them as a Markdown table.
//
//   node tests/web/page_bench.mjs [--quick] [--rows] [--page=DIR] [--page-test=DIR]
//
// --page is the page built with the default tick (build/web/page), --page-test
// the one without waits (build/web-test/page). --quick leaves out the whole
// conversation at the default tick (about a minute). --rows prints one line
// per figure, its fields separated by tabs: figure, the page, limit, target,
// verdict (PASS, FAIL, reported or not measured). The exit status is 1 when
// a target is missed or a figure could not be measured.
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import { ROOT, launch, openPage, scriptedUser, serve, settle } from './page_rig.mjs';

const SIZE_TARGET = 2.0; // the whole page, times xterm.js and its CSS alone
const FIRST_PROMPT_TARGET_MS = 1000;
const ECHO_TARGET_MS = 1000 / 60; // within one frame
const SCRIPT_SHARE_TARGET = 0.05;
const WAITS_TARGET = 0.01;
const LOADS = 5;
const ECHO_KEYS = 200;

const options = { quick: false, rows: false, page: 'build/web/page', pageTest: 'build/web-test/page' };
for (const arg of process.argv.slice(2)) {
  if (arg === '--quick') options.quick = true;
  else if (arg === '--rows') options.rows = true;
  else if (arg.startsWith('--page=')) options.page = arg.slice('--page='.length);
  else if (arg.startsWith('--page-test=')) options.pageTest = arg.slice('--page-test='.length);
  else throw new Error(`unknown argument ${arg}`);
}
const pageDir = resolve(ROOT, options.page);
const pageTestDir = resolve(ROOT, options.pageTest);

const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;
const percent = (share, decimals = 2) => `${(share * 100).toFixed(decimals)} %`;
const verdictOf = (met) => (met ? 'PASS' : 'FAIL');

/// The median and the 99th percentile (nearest rank), as the benchmark program takes them.
function spread(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const n = sorted.length;
  const median = n % 2 === 1 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return { median, p99: sorted[Math.max(Math.ceil(0.99 * n), 1) - 1], count: n };
}

/// Every file the page loads, gzipped at level 9, against xterm.js and its CSS alone.
async function sizeRow(browser) {
  const figure = 'Transferred size of the page, gzip -9 (every file it loads)';
  const server = await serve(pageDir);
  try {
    // At the tests' fixed time of day, which the scripted user's plan is
    // made for; the waits still run on the browser's real timers.
    const page = await openPage(browser, server, { fixedTime: true });
    await settle(page);
    await page.close();
    const gzip = (file) => gzipSync(readFileSync(join(pageDir, file)), { level: 9 }).length;
    let raw = 0;
    let packed = 0;
    for (const [path, length] of server.sent) {
      raw += length;
      packed += gzip(path.slice(1));
    }
    const xterm = gzip('xterm.js') + gzip('xterm.css');
    return [
      figure,
      `${kb(packed)} (${server.sent.size} files, ${kb(raw)} unpacked)`,
      `xterm.js and xterm.css alone: ${kb(xterm)}`,
      `≤ ${SIZE_TARGET.toFixed(1)} × xterm.js alone (now ${(packed / xterm).toFixed(2)} ×)`,
      verdictOf(packed <= SIZE_TARGET * xterm),
    ];
  } finally {
    await server.close();
  }
}

/// Navigation start to the first prompt waiting for a key, without waits.
async function firstPromptRow(browser) {
  const figure = `Navigation → first prompt, the page without waits (median of ${LOADS} loads)`;
  const server = await serve(pageTestDir);
  try {
    const prompts = [];
    const loads = [];
    for (let i = 0; i < LOADS; ++i) {
      // At the tests' fixed time of day, which the scripted user's plan is
    // made for; the waits still run on the browser's real timers.
    const page = await openPage(browser, server, { fixedTime: true });
      await settle(page);
      prompts.push(await page.evaluate(() => performance.now()));
      loads.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
      await page.close();
    }
    const prompt = spread(prompts).median;
    return [
      figure,
      ms(prompt),
      `the page's load event: ${ms(spread(loads).median)}`,
      `< ${FIRST_PROMPT_TARGET_MS} ms`,
      verdictOf(prompt < FIRST_PROMPT_TARGET_MS),
    ];
  } finally {
    await server.close();
  }
}

/// onData → the program's echo parsed by xterm.js, beside an empty write at
/// the same prompt (what any echo through term.write costs).
async function echoRow(browser) {
  const figure = `Key → echo in the page, onData → the echo parsed by xterm.js, ${ECHO_KEYS} keys`;
  const server = await serve(pageTestDir);
  try {
    // At the tests' fixed time of day, which the scripted user's plan is
    // made for; the waits still run on the browser's real timers.
    const page = await openPage(browser, server, { fixedTime: true });
    await settle(page);
    await page.evaluate(() => {
      const term = window.term;
      const write = term.write.bind(term);
      window.echoes = [];
      window.floors = [];
      let keyAt = null;
      term.onData(() => (keyAt = performance.now()));
      term.write = (data, callback) => {
        if (keyAt === null) return write(data, callback);
        const at = keyAt;
        keyAt = null;
        return write(data, () => {
          window.echoes.push(performance.now() - at);
          callback?.();
        });
      };
    });
    for (let i = 0; i < ECHO_KEYS / 2; ++i) {
      await page.type('a');
      await settle(page);
      await page.press('Backspace');
      await settle(page);
    }
    const echoes = spread(await page.evaluate(() => window.echoes));
    // The floor, apart from the keys (an empty write queued with an echo
    // delays the echo's parse by a task of its own).
    for (let i = 0; i < ECHO_KEYS; ++i) {
      await page.evaluate(() => {
        const at = performance.now();
        return new Promise((parsed) => window.term.write('', () => parsed(window.floors.push(performance.now() - at))));
      });
    }
    const floors = spread(await page.evaluate(() => window.floors));
    await page.close();
    const text = (s) => `median ${ms(s.median)}, p99 ${ms(s.p99)}`;
    return [
      figure,
      text(echoes),
      `an empty term.write at the prompt: ${text(floors)}`,
      `median and p99 < ${ECHO_TARGET_MS.toFixed(1)} ms (one frame at 60 Hz)`,
      echoes.count === ECHO_KEYS ? verdictOf(echoes.p99 < ECHO_TARGET_MS) : 'not measured',
    ];
  } finally {
    await server.close();
  }
}

/// A whole conversation at the default tick: the page's script time over
/// the wall time, and the waits' total against the ticks asked.
async function conversationRows(browser) {
  const shareFigure = 'Script time / wall time in the page, whole conversation at the default tick';
  const waitsFigure = 'The waits of that conversation against the ticks asked (run time less key waits)';
  if (options.quick) {
    return [
      [shareFigure, 'left out (--quick)', '', `< ${percent(SCRIPT_SHARE_TARGET, 0)}`, 'not measured'],
      [waitsFigure, 'left out (--quick)', '', `within ${percent(WAITS_TARGET, 0)}`, 'not measured'],
    ];
  }
  const server = await serve(pageDir);
  try {
    // At the tests' fixed time of day, which the scripted user's plan is
    // made for; the waits still run on the browser's real timers.
    const page = await openPage(browser, server, { fixedTime: true });
    // Chromium's own counters of the page's script and task time.
    const cdp = await page.page.createCDPSession();
    await cdp.send('Performance.enable');
    const metrics = async () => {
      const { metrics: list } = await cdp.send('Performance.getMetrics');
      return Object.fromEntries(list.map(({ name, value }) => [name, value]));
    };
    const before = await metrics();
    const startedAt = performance.now();
    const user = scriptedUser();
    let asked = 0;
    while (await settle(page)) {
      if (++asked > 200) throw new Error('more than 200 questions');
      const reply = user.answer();
      if (reply) await page.type(reply);
      await page.press('Enter');
    }
    const report = await page.evaluate(() => window.tilkicano.ended());
    const wallSeconds = (performance.now() - startedAt) / 1000;
    const after = await metrics();
    await page.close();

    const script = after.ScriptDuration - before.ScriptDuration;
    const tasks = after.TaskDuration - before.TaskDuration;
    const share = script / wallSeconds;
    const askedMs = (report.ticksAsked * report.tickNs) / 1e6;
    const tookMs = report.runMs - report.blockedMs;
    const off = Math.abs(tookMs - askedMs) / askedMs;
    return [
      [
        shareFigure,
        `${percent(share)} (${script.toFixed(2)} s of ${wallSeconds.toFixed(1)} s, ${asked} answers)`,
        `all of the page's main-thread work, xterm.js drawing included: ${percent(tasks / wallSeconds)}`,
        `< ${percent(SCRIPT_SHARE_TARGET, 0)}`,
        verdictOf(share < SCRIPT_SHARE_TARGET),
      ],
      [
        waitsFigure,
        `${(tookMs / 1000).toFixed(2)} s in ${report.sleeps} sleeps (${percent(off)} off)`,
        `${report.ticksAsked} ticks × ${report.tickNs} ns = ${(askedMs / 1000).toFixed(2)} s`,
        `within ${percent(WAITS_TARGET, 0)}`,
        verdictOf(report.lastLine && off <= WAITS_TARGET),
      ],
    ];
  } finally {
    await server.close();
  }
}

async function measure() {
  for (const dir of [pageDir, pageTestDir]) {
    if (!existsSync(join(dir, 'tilkicano.wasm'))) {
      const why = `the page is not built in ${options.page === dir ? options.page : options.pageTest}`;
      return [['The page', why, 'build both web presets first (README)', '', 'not measured']];
    }
  }
  const browser = await launch('chromium');
  try {
    process.stderr.write('the page: size, first prompt, key echo...\n');
    const rows = [await sizeRow(browser), await firstPromptRow(browser), await echoRow(browser)];
    if (!options.quick) process.stderr.write('the page: a whole conversation at the default tick (a minute)...\n');
    rows.push(...(await conversationRows(browser)));
    return rows;
  } finally {
    await browser.close();
  }
}

const rows = await measure();
if (options.rows) {
  for (const row of rows) console.log(row.map((field) => field.replaceAll('\t', ' ')).join('\t'));
} else {
  console.log('| Figure | the page | Limit (same run) | Target | Result |');
  console.log('|---|---|---|---|---|');
  for (const row of rows) console.log(`| ${row.join(' | ')} |`);
}
process.exitCode = rows.some(([, , , , verdict]) => verdict === 'FAIL' || verdict === 'not measured') ? 1 : 0;

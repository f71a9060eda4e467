// The three browser engines the page's tests run in, behind one small
// interface: Chromium and Firefox driven by puppeteer-core (Chromium over its
// DevTools protocol, Firefox over WebDriver BiDi), WebKit (WebKitGTK's
// MiniBrowser) by its own WebDriver over classic WebDriver, in an X server of
// its own since that browser has no headless mode.
//
// A session is one page in a fresh browser context:
//   goto(url), reload(), resize({ width, height }), evaluate(fn, arg) (fn runs in the page; its result,
//   awaited, must be plain data), type(text), press('Enter' | 'Control+C' |
//   ...), insertText(text) (text as an on-screen keyboard inserts it),
//   tap(selector), click(selector), screenshot() (a PNG of the viewport),
//   messages (what reached the page's console, and errors), close().
//
// Settings (environment):
//   TILKICANO_ENGINES   the engines to test, comma-separated (default chromium,firefox,webkit)
//   TILKICANO_CHROMIUM  Chromium (default chromium on the PATH)
//   TILKICANO_FIREFOX   Firefox (default firefox-esr, then firefox, on the PATH)
//   TILKICANO_WEBKIT    WebKitGTK's MiniBrowser (default in the webkit2gtk-4.1 library folder)
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(ROOT, 'platform', 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

export const ALL_ENGINES = ['chromium', 'firefox', 'webkit'];

/// The engines to test, as TILKICANO_ENGINES names them.
export function enginesToTest() {
  const named = (process.env.TILKICANO_ENGINES ?? ALL_ENGINES.join(','))
    .split(',')
    .map((name) => name.trim())
    .filter(Boolean);
  for (const name of named) {
    if (!ALL_ENGINES.includes(name)) throw new Error(`unknown engine ${name} in TILKICANO_ENGINES`);
  }
  return named;
}

function onPath(...names) {
  for (const name of names) {
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
      const candidate = join(dir, name);
      if (dir && existsSync(candidate)) return candidate;
    }
  }
  return null;
}

function required(path, what) {
  if (!path || !existsSync(path)) throw new Error(`${what} is not installed`);
  return path;
}

function miniBrowserPath() {
  if (process.env.TILKICANO_WEBKIT) return process.env.TILKICANO_WEBKIT;
  for (const lib of ['/usr/lib', '/usr/libexec']) {
    if (!existsSync(lib)) continue;
    for (const entry of readdirSync(lib)) {
      const candidate = join(lib, entry, 'webkit2gtk-4.1', 'MiniBrowser');
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// Every browser runs in UTC, so that the fixed time of day is 12:34:56 there.
const browserEnv = () => ({ ...process.env, TZ: 'UTC' });

/// Launches `engine`; resolves to { engine, version, newSession(options), close() }.
/// Options of a session: viewport { width, height }, mobile (a phone: touch,
/// a dense screen and a mobile layout viewport, where the engine has them).
export async function launch(engine) {
  if (engine === 'webkit') return launchWebKit();
  const browser = await puppeteer.launch(
    engine === 'chromium'
      ? {
          browser: 'chrome',
          executablePath: required(process.env.TILKICANO_CHROMIUM ?? onPath('chromium'), 'chromium (Debian package chromium)'),
          headless: true,
          args: ['--no-sandbox', '--disable-gpu'],
          env: browserEnv(),
        }
      : {
          browser: 'firefox',
          executablePath: required(process.env.TILKICANO_FIREFOX ?? onPath('firefox-esr', 'firefox'), 'firefox-esr (Debian package firefox-esr)'),
          headless: true,
          env: browserEnv(),
        },
  );
  return {
    engine,
    version: await browser.version(),
    newSession: (options) => puppeteerSession(engine, browser, options),
    close: () => browser.close(),
  };
}

const PUPPETEER_KEYS = { Control: 'Control', Shift: 'Shift', Alt: 'Alt' };

async function puppeteerSession(engine, browser, { viewport = { width: 900, height: 720 }, mobile = false } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const messages = [];
  page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => messages.push(`pageerror: ${error}`));
  const resize = (size) =>
    page.setViewport({
      ...size,
      ...(mobile ? { isMobile: true, hasTouch: true, deviceScaleFactor: 3 } : { deviceScaleFactor: 1 }),
    });
  await resize(viewport);
  return {
    engine,
    messages,
    page,
    goto: (url) => page.goto(url, { waitUntil: 'load' }),
    reload: () => page.reload({ waitUntil: 'load' }),
    resize,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    async press(key) {
      const parts = key.split('+');
      const main = parts.pop();
      for (const modifier of parts) await page.keyboard.down(PUPPETEER_KEYS[modifier]);
      await page.keyboard.press(main.length === 1 ? main.toLowerCase() : main);
      for (const modifier of parts.reverse()) await page.keyboard.up(PUPPETEER_KEYS[modifier]);
    },
    async insertText(text) {
      // Chromium inserts the text itself, as an input method does; elsewhere
      // the editing command gives the same input events.
      if (engine === 'chromium') await page.keyboard.sendCharacter(text);
      else await page.evaluate((t) => document.execCommand('insertText', false, t), text);
    },
    async tap(selector) {
      if (mobile && engine === 'chromium') await page.tap(selector);
      else await page.click(selector);
    },
    click: (selector) => page.click(selector),
    screenshot: async () => Buffer.from(await page.screenshot({ type: 'png' })),
    close: () => context.close(),
  };
}

// ---- WebKit over classic WebDriver ------------------------------------------

// Whether nothing listens on `port` of 127.0.0.1 now.
function portIsFree(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once('error', () => done(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

/// An X server on the first free display of :170-:179, for the MiniBrowser.
/// Xvfb writes its display's number to the descriptor -displayfd names once
/// it is ready, and ends at once when the display is taken.
async function startXvfb() {
  const xvfb = required(onPath('Xvfb'), 'Xvfb (Debian package xvfb)');
  for (let display = 170; display < 180; ++display) {
    const child = spawn(
      xvfb,
      [`:${display}`, '-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
    );
    const up = await new Promise((done) => {
      const timer = setTimeout(() => done(false), 10000);
      child.stdio[3].once('data', () => {
        clearTimeout(timer);
        done(true);
      });
      child.once('exit', () => {
        clearTimeout(timer);
        done(false);
      });
    });
    if (up) return { display: `:${display}`, stop: () => child.kill() };
    child.kill();
  }
  throw new Error('no free X display in :170-:179');
}

async function launchWebKit() {
  const driverPath = required(onPath('WebKitWebDriver'), 'WebKitWebDriver (Debian package webkit2gtk-driver)');
  const binary = required(miniBrowserPath(), "WebKitGTK's MiniBrowser (Debian package libwebkit2gtk-4.1-0)");
  const x = await startXvfb();
  const { driver, call } = await startDriver(driverPath, x.display);
  let version = 'WebKitGTK';
  return {
    engine: 'webkit',
    get version() {
      return version;
    },
    async newSession(options) {
      const session = await webKitSession(call, binary, options);
      version = `WebKitGTK ${session.browserVersion}`;
      return session;
    },
    async close() {
      driver.kill();
      await new Promise((done) => (driver.exitCode !== null ? done() : driver.once('exit', done)));
      x.stop();
    },
  };
}

/// WebKit's WebDriver on a port of 18700-18799 of its own. Test files run at
/// the same time each start one, beginning at ports that differ by process;
/// a driver that finds its port taken ends at once, and the next port is tried.
async function startDriver(driverPath, display) {
  const first = process.pid % 100;
  for (let i = 0; i < 100; ++i) {
    const port = 18700 + ((first + i) % 100);
    if (!(await portIsFree(port))) continue;
    const driver = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...browserEnv(), DISPLAY: display },
      stdio: 'ignore',
    });
    const exited = new Promise((done) => driver.once('exit', () => done(true)));
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
      const response = await fetch(base + path, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const reply = await response.json();
      if (reply.value?.error) throw new Error(`WebDriver ${method} ${path}: ${reply.value.error}: ${reply.value.message}`);
      return reply.value;
    };
    let answered = false;
    for (let tries = 0; tries < 100 && driver.exitCode === null && !answered; ++tries) {
      answered = await call('GET', '/status').then(() => true, () => false);
      if (!answered) await new Promise((done) => setTimeout(done, 50));
    }
    // The answer may have come from another driver that took the port first.
    const lost = await Promise.race([exited, new Promise((done) => setTimeout(() => done(false), 300))]);
    if (answered && !lost) return { driver, call };
    driver.kill();
  }
  throw new Error('WebKitWebDriver did not start on any port of 18700-18799');
}

// Classic WebDriver's code points of the keys the tests press.
const WEBDRIVER_KEYS = {
  Enter: '\uE007',
  Backspace: '\uE003',
  Tab: '\uE004',
  Escape: '\uE00C',
  End: '\uE010',
  Home: '\uE011',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Insert: '\uE016',
  Delete: '\uE017',
  F2: '\uE032',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  F3: '\uE033',
};

// A new MiniBrowser, tried again when it goes away while it starts (seen
// once in a while on a busy machine), since the driver holds one session
// at a time.
async function webKitSession(call, binary, options) {
  for (let tries = 1; ; ++tries) {
    let id = null;
    try {
      const created = await call('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': { binary, args: ['--automation'] },
          },
        },
      });
      id = created.sessionId;
      return await webKitSessionOf(call, id, created.capabilities.browserVersion, options);
    } catch (error) {
      if (id !== null) await call('DELETE', `/session/${id}`).catch(() => {});
      if (tries === 3) throw error;
    }
  }
}

async function webKitSessionOf(call, id, browserVersion, { viewport = { width: 900, height: 720 } } = {}) {
  const at = (path) => `/session/${id}${path}`;
  // The window is sized so that its page gets the viewport asked for.
  async function resize(size) {
    await call('POST', at('/window/rect'), { x: 0, y: 0, ...size });
    const inner = await call('POST', at('/execute/sync'), { script: 'return [innerWidth, innerHeight]', args: [] });
    await call('POST', at('/window/rect'), {
      width: size.width * 2 - inner[0],
      height: size.height * 2 - inner[1],
    });
  }
  await resize(viewport);
  const messages = [];
  // What the page's console got since the last look, from the hook the rig's
  // server puts into the page.
  async function collect() {
    const got = await call('POST', at('/execute/sync'), {
      script: 'const m = window.rigMessages ?? []; window.rigMessages = []; return m;',
      args: [],
    });
    messages.push(...got);
  }
  async function evaluate(fn, arg) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn})(arguments[0]))
        .then((value) => done({ value: value === undefined ? null : value }),
              (error) => done({ error: String(error && error.stack || error) }));`;
    const result = await call('POST', at('/execute/async'), { script, args: [arg ?? null] });
    if (result.error) throw new Error(`in the page: ${result.error}`);
    return result.value;
  }
  async function actions(keys) {
    await call('POST', at('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions: keys }] });
    await call('DELETE', at('/actions'));
  }
  async function elementCentre(selector) {
    // Brought into view first, as puppeteer does before a click, and taken
    // once the element is what lies at its centre, so that a click never
    // lands on another.
    return evaluate(
      (s) =>
        new Promise((done, fail) => {
          const element = document.querySelector(s);
          let frames = 0;
          const look = () => {
            element.scrollIntoView({ block: 'center', inline: 'center' });
            const box = element.getBoundingClientRect();
            const centre = [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
            if (element.contains(document.elementFromPoint(...centre))) done(centre);
            else if (++frames === 60) fail(new Error(`${s} is not at its centre ${centre} in a ${innerWidth}x${innerHeight} view`));
            else requestAnimationFrame(look);
          };
          look();
        }),
      selector,
    );
  }
  async function pointer(selector, pointerType) {
    const [x, y] = await elementCentre(selector);
    await call('POST', at('/actions'), {
      actions: [
        {
          type: 'pointer',
          id: pointerType,
          parameters: { pointerType },
          actions: [
            { type: 'pointerMove', x, y, origin: 'viewport' },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
    await call('DELETE', at('/actions'));
  }
  return {
    engine: 'webkit',
    browserVersion,
    messages,
    async goto(url) {
      await call('POST', at('/url'), { url });
    },
    async reload() {
      await collect();
      await call('POST', at('/refresh'), {});
    },
    resize,
    async evaluate(fn, arg) {
      const value = await evaluate(fn, arg);
      await collect();
      return value;
    },
    async type(text) {
      const keys = [];
      for (const char of text) keys.push({ type: 'keyDown', value: char }, { type: 'keyUp', value: char });
      await actions(keys);
    },
    async press(key) {
      const parts = key.split('+').map((part) => WEBDRIVER_KEYS[part] ?? part.toLowerCase());
      const keys = parts.map((value) => ({ type: 'keyDown', value }));
      for (const value of parts.reverse()) keys.push({ type: 'keyUp', value });
      await actions(keys);
    },
    async insertText(text) {
      await evaluate((t) => document.execCommand('insertText', false, t), text);
    },
    tap: (selector) => pointer(selector, 'touch'),
    click: (selector) => pointer(selector, 'mouse'),
    screenshot: async () => Buffer.from(await call('GET', at('/screenshot')), 'base64'),
    async close() {
      await collect().catch(() => {});
      await call('DELETE', at(''));
    },
  };
}

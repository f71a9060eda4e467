"""A headless desktop with a real screen reader: an X server (Xvfb), a private
D-Bus session bus with the accessibility bus on it, Orca with its default
settings talking to speech-dispatcher, whose one output module runs
speech_log.sh, and a browser on the page. Keys are real X key events
(xdotool). Everything it starts it ends, by process id.

Orca runs once per user, so two desktops must never run at the same time.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The synthesiser's pace against espeak-ng's at Orca's rate: a listener who
# has sped up the voice, so that a whole conversation fits a CI run.
SPEECH_SPEED = 2

TOOLS = {
    "Xvfb": "xvfb",
    "dbus-daemon": "dbus-x11",
    "orca": "orca",
    "speech-dispatcher": "speech-dispatcher",
    "espeak-ng": "espeak-ng",
    "xdotool": "xdotool",
    "gsettings": "libglib2.0-bin",
}


def need_tools(browser):
    tools = dict(TOOLS)
    tools[browser] = {"firefox-esr": "firefox-esr", "chromium": "chromium"}[browser]
    missing = [f"{tool} (Debian package {package})" for tool, package in tools.items() if not shutil.which(tool)]
    for module in ("pyatspi", "speechd"):
        try:
            __import__(module)
        except ImportError:
            missing.append(f"python module {module} (Debian package python3-pyatspi / python3-speechd)")
    if "tr_TR.utf8" not in subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout:
        missing.append("the locale tr_TR.UTF-8 (localedef -i tr_TR -f UTF-8 tr_TR.UTF-8, package locales)")
    if missing:
        raise SystemExit("missing: " + "; ".join(missing))


@dataclass
class Utterance:
    text: str
    language: str
    start: float
    end: float | None = None  # None: cut by the next one

    @property
    def whole(self):
        return self.end is not None


def read_speech(path):
    """The utterances speech_log.sh logged, in the order they started."""
    utterances = {}
    if not path.exists():
        return []
    for line in path.read_text().splitlines():
        parts = line.split(" ")
        if parts[0] == "start" and len(parts) >= 4:
            text = base64.b64decode(parts[4]).decode("utf-8", "replace") if len(parts) > 4 else ""
            utterances[parts[1]] = Utterance(text, parts[3], float(parts[2]))
        elif parts[0] == "end" and parts[1] in utterances:
            utterances[parts[1]].end = float(parts[2])
    return sorted(utterances.values(), key=lambda u: u.start)


# The test's script, run before the page's own: Date fixed at the test's
# instant, and the page's state (the keys handed to the program, whether it
# waits for a key, whether it has ended, the focus) posted to the test's
# server whenever it changes.
RIG = """'use strict';
(() => {
  const fixed = %(fixed)d;
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...args) { if (args.length === 0) super(fixed); else super(...args); }
    static now() { return fixed; }
  }
  window.Date = FixedDate;
  const state = { keys: '', idle: false, ended: false, focus: '', waits: 0, log: [] };
  let sent = '';
  const post = () => {
    const body = JSON.stringify(state);
    if (body === sent) return;
    sent = body;
    fetch('/state', { method: 'POST', body }).catch(() => {});
  };
  let page = null;
  Object.defineProperty(window, 'tilkicano', {
    configurable: true,
    get: () => page,
    set(value) {
      page = value;
      page.onKeys((data) => { state.keys += data; state.idle = false; post(); });
      page.ended().then(() => { state.ended = true; post(); });
    },
  });
  setInterval(() => {
    if (!page) return;
    const active = document.activeElement;
    state.focus = active ? (active.id || active.className || active.tagName) : '';
    let idle = false;
    page.idle().then(() => (idle = true));
    setTimeout(() => {
      if (idle && !state.idle) state.waits += 1;
      state.idle = idle;
      post();
    }, 30);
  }, 100);
})();
"""

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".cast": "application/x-asciicast",
}


class PageServer:
    """The built page on 127.0.0.1, with the test's script before the page's
    first script; `files` maps more paths to bytes (a recording)."""

    def __init__(self, page_dir, fixed_ms):
        self.page_dir = Path(page_dir).resolve()
        self.fixed_ms = fixed_ms
        self.files = {}
        self.state = {}
        self.changed = threading.Condition()
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with owner.changed:
                    owner.state = json.loads(body)
                    owner.changed.notify_all()
                self.send_response(204)
                self.end_headers()

            def do_GET(self):
                path = self.path.split("?")[0].split("#")[0]
                if path == "/rig.js":
                    body = (RIG % {"fixed": owner.fixed_ms}).encode()
                    kind = TYPES[".js"]
                elif path in owner.files:
                    body, kind = owner.files[path], TYPES[".cast"]
                else:
                    file = (owner.page_dir / (path.lstrip("/") or "index.html")).resolve()
                    if owner.page_dir not in file.parents or not file.is_file():
                        self.send_response(404)
                        self.end_headers()
                        return
                    body = file.read_bytes()
                    kind = TYPES.get(file.suffix, "application/octet-stream")
                    if file.suffix == ".html":
                        html = body.decode()
                        at = html.index("<script")
                        body = (html[:at] + '<script src="rig.js"></script>\n  ' + html[at:]).encode()
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def wait(self, condition, timeout):
        """Waits until condition(state) holds; returns the state, or None."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while not condition(self.state):
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)
            return dict(self.state)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@dataclass
class Desktop:
    browser: str  # firefox-esr or chromium
    display: int = 0
    root: Path = field(default_factory=lambda: Path(tempfile.mkdtemp(prefix="tilkicano-reader-")))
    processes: list = field(default_factory=list)
    env: dict = field(default_factory=dict)

    @property
    def speech_log(self):
        return self.root / "speech.log"

    def start(self):
        need_tools(self.browser)
        home = self.root / "home"
        (home / ".config" / "speech-dispatcher" / "modules").mkdir(parents=True)
        runtime = self.root / "run"
        runtime.mkdir(mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local" / "share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_RUNTIME_DIR": str(runtime),
            "LANG": "tr_TR.UTF-8",
            "LANGUAGE": "tr",
            "TZ": "UTC",
            "GTK_A11Y": "atspi",
            "NO_AT_BRIDGE": "0",
        }
        self._speech_config(home / ".config" / "speech-dispatcher")
        self._xvfb()
        self._dbus()
        self.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"])
        self.spawn(["orca", "--debug-file=" + str(self.root / "orca-debug.txt")], "orca")
        time.sleep(3)

    def _speech_config(self, folder):
        module = folder / "modules" / "tilkicano-log.conf"
        script = HERE / "speech_log.sh"
        module.write_text(
            f'GenericExecuteSynth "printf %s \\\'$DATA\\\' | {script} {self.speech_log} $LANGUAGE $RATE {SPEECH_SPEED}"\n'
            'GenericCmdDependency "espeak-ng"\n'
            'GenericLanguage "tr" "tr" "utf-8"\n'
            'GenericLanguage "en" "en" "utf-8"\n'
            'GenericLanguage "en-us" "en" "utf-8"\n'
            'AddVoice "tr" "MALE1" "tr"\n'
            'AddVoice "en" "MALE1" "en"\n'
            'GenericPunctNone ""\nGenericPunctSome ""\nGenericPunctMost ""\nGenericPunctAll ""\n'
            'GenericStripPunctChars ""\n'
        )
        (folder / "speechd.conf").write_text(
            f'LogDir "{self.root}"\n'
            "LogLevel 3\n"
            f'AddModule "tilkicano-log" "sd_generic" "{module}"\n'
            'DefaultModule "tilkicano-log"\n'
            'DefaultLanguage "tr"\n'
            'AudioOutputMethod "alsa"\n'
            'AudioALSADevice "null"\n'
        )

    def _xvfb(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        self.processes.append(("Xvfb", xvfb))
        with os.fdopen(read) as numbers:
            self.display = int(numbers.readline())
        self.env["DISPLAY"] = f":{self.display}"

    def _dbus(self):
        out = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=self.env, capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.dbus_pid = int(out[1])

    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, check=True, capture_output=True, text=True, **kwargs)

    def spawn(self, argv, name, env=None):
        log = open(self.root / f"{name}.log", "w")
        process = subprocess.Popen(argv, env={**self.env, **(env or {})}, stdout=log, stderr=log,
                                   start_new_session=True)
        self.processes.append((name, process))
        return process

    # ---- the browser --------------------------------------------------------

    def open_browser(self, url):
        """Starts the browser on an empty page, then goes to `url` as a user
        does: Ctrl-L, the address, Enter."""
        if self.browser == "firefox-esr":
            profile = self.root / "firefox"
            profile.mkdir()
            (profile / "user.js").write_text(
                'user_pref("accessibility.force_disabled", 0);\n'
                'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                'user_pref("browser.startup.homepage_override.mstone", "ignore");\n'
                'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n'
                'user_pref("browser.aboutwelcome.enabled", false);\n'
                'user_pref("trailhead.firstrun.didSeeAboutWelcome", true);\n'
                'user_pref("app.update.disabledForTesting", true);\n'
                'user_pref("browser.tabs.warnOnClose", false);\n'
                'user_pref("browser.sessionstore.resume_from_crash", false);\n')
            argv = ["firefox-esr", "--no-remote", "--profile", str(profile), "--width", "1200", "--height", "1000", "about:blank"]
            self.spawn(argv, "browser", {"GNOME_ACCESSIBILITY": "1", "MOZ_DISABLE_CONTENT_SANDBOX": "1"})
            window_class = "firefox"
        else:
            argv = ["chromium", "--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
                    "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                    f"--user-data-dir={self.root / 'chromium'}", "--window-position=0,0",
                    "--window-size=1200,1000", "about:blank"]
            self.spawn(argv, "browser")
            window_class = "chromium"
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                self.window = found[-1]
                break
            time.sleep(0.3)
        else:
            raise RuntimeError(f"no window of {self.browser}")
        time.sleep(1)
        self.run(["xdotool", "windowfocus", "--sync", self.window])
        self.wait_quiet(1.5, 30)
        self.key("ctrl+l")
        time.sleep(0.5)
        self.type(url)
        self.key("Return")

    # ---- keys ------------------------------------------------------------------

    def key(self, *names):
        self.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *names])

    def type(self, text):
        if text:
            self.run(["xdotool", "type", "--delay", "80", text])

    def speech(self):
        return read_speech(self.speech_log)

    def wait_quiet(self, quiet=1.5, timeout=120):
        """Waits until nothing has been spoken, nor is being spoken, for
        `quiet` seconds; returns False at the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            said = self.speech()
            now = time.time()
            last = max([u.end or u.start for u in said], default=0)
                # An utterance with no end and none after it may still be spoken:
            # about 80 ms a character at espeak-ng's pace.
            busy = said and said[-1].end is None and now - said[-1].start < 0.5 + 0.08 * len(said[-1].text) / SPEECH_SPEED
            if not busy and now - last >= quiet:
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        # speech-dispatcher, which Orca started, leaves the session: it is
        # found by the pid file it keeps under the run folder.
        for pid_file in (self.root / "run").rglob("*.pid"):
            try:
                os.kill(int(pid_file.read_text().split()[0]), signal.SIGTERM)
            except (ValueError, ProcessLookupError, PermissionError):
                pass
        # The bus and what it started (the accessibility bus and registry)
        # are its process group.
        try:
            os.killpg(self.dbus_pid, signal.SIGTERM)
        except (AttributeError, ProcessLookupError):
            pass

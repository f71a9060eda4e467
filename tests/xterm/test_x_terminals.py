"""The program in real X terminals, typed at with real X key events.

A private Xvfb server runs each terminal (xterm, rxvt-unicode, st) at 80x25
with its own TERM. Inside it, `script` records the bytes the terminal sends
and the bytes the program writes, and runs the program (waits of length 0)
with its time of day frozen by libfaketime. xdotool types a whole
conversation as X key events: every editing key, the Turkish letters (bound
to spare keycodes with xmodmap) and a few beeping and ignored keys. At every
prompt the recorded output, replayed by pyte, must show what the same keys
give in memory, the keys taken there as xterm sends them. Screenshots at a
prompt show that the terminal draws the cursor, as an underline and as a
block; at the end, that the terminal wrote nothing more on the row of the
cursor; and after it, that the terminal's own cursor colour is back. They are
kept in the artefact folder.

  python3 test_x_terminals.py PROGRAM MEMORY_SCREEN_TOOL ARTEFACT_DIR [unittest options]
"""

import fcntl
import os
import re
import select
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zlib

import pyte

import harness
from harness import MemoryScreen, ScriptedUser, waits_for_input
from harness import poll_until as poll

WIDTH, HEIGHT = 80, 25
ARTEFACTS = None


class Terminal:
    """An X terminal: the command that opens it at 80x25 with a title and runs
    a command, the TERM it gives its programs, how it tells its version, the
    keys it sends as another key (with the bytes that key gives), and whether
    it knows OSC 112, which gives it its own cursor colour back."""

    def __init__(self, command, term, version, same_as=None, resets_cursor_colour=True):
        self.command, self.term, self.version = command, term, version
        self.same_as = same_as or {}
        self.resets_cursor_colour = resets_cursor_colour


TERMINALS = {
    "xterm": Terminal(["xterm", "-geometry", "80x25", "-tn", "xterm-256color", "-T", "{title}",
                       "-e"], "xterm-256color", ["xterm", "-version"]),
    # rxvt-unicode takes OSC 12 but not OSC 112.
    "rxvt-unicode": Terminal(["urxvt", "-geometry", "80x25", "-tn", "rxvt-unicode-256color",
                              "+sb", "-title", "{title}", "-e"], "rxvt-unicode-256color",
                             ["urxvt", "-help"], resets_cursor_colour=False),
    # st sends Home for Ctrl-Home, and takes OSC 12 but not OSC 112.
    "st": Terminal(["st", "-g", "80x25", "-t", "{title}", "-e"], "st-256color", ["st", "-v"],
                   same_as={"ctrl+Home": b"\x1b[H"}, resets_cursor_colour=False),
}

# The Turkish letters, lower and upper case, as X keysyms; each pair goes on
# one spare keycode, the upper case letter with Shift.
TURKISH_KEYSYMS = {"ç": "ccedilla", "Ç": "Ccedilla", "ğ": "gbreve", "Ğ": "Gbreve",
                   "ı": "idotless", "İ": "Iabovedot", "ö": "odiaeresis", "Ö": "Odiaeresis",
                   "ş": "scedilla", "Ş": "Scedilla", "ü": "udiaeresis", "Ü": "Udiaeresis"}

# The named keys as xdotool takes them, with the bytes xterm sends for them,
# which the replay in memory is given. Esc goes to memory as Ctrl-U, the same
# key: a lone ESC there would join the key after it.
NAMED_KEYS = {
    "Return": b"\r", "BackSpace": b"\x7f", "Tab": b"\t", "Escape": b"\x15",
    "Delete": b"\x1b[3~", "Insert": b"\x1b[2~", "Home": b"\x1b[H", "End": b"\x1b[F",
    "Left": b"\x1b[D", "Right": b"\x1b[C", "Up": b"\x1b[A", "Down": b"\x1b[B",
    "ctrl+Left": b"\x1b[1;5D", "ctrl+Right": b"\x1b[1;5C", "ctrl+End": b"\x1b[1;5F",
    "ctrl+Home": b"\x1b[1;5H", "F1": b"\x1bOP", "F5": b"\x1b[15~", "Prior": b"\x1b[5~",
    "Next": b"\x1b[6~", "ctrl+b": b"\x02", "ctrl+e": b"\x05", "ctrl+f": b"\x06",
    "ctrl+g": b"\x07", "ctrl+k": b"\x0b", "ctrl+n": b"\x0e", "ctrl+r": b"\x12",
}

NAME = "Mehmet çğıİöşüÇĞÖŞÜ"

# How some answers of the scripted user's plan are typed instead of as their
# text: by the kind of answer and its count, the line the plan answers and
# the literal text and <named keys> that give it (in xterm). Del, Ins and
# Ctrl-End each change the outcome. The terminal may make another line of
# them (st: Ctrl-Home is Home); the rest of the plan then follows from the
# keys the terminal sent.
EDITED = {
    # Mehmxet, Left x3, Del: Mehmet. Ins at the start inserts Ş, Ctrl-Right
    # goes to the end, x is appended, Ctrl-Left goes back onto it, Ctrl-End
    # deletes it; Ctrl-Left to the word, Backspace at it deletes the Ş.
    ("name", 1): (NAME, "Mehmxet<Left><Left><Left><Delete><End> çğıİöşüÇĞÖŞÜ<Home><Insert>Ş"
                        "<ctrl+Right>x<ctrl+Left><ctrl+End><ctrl+Left><BackSpace><Return>"),
    # Beeping and ignored keys between the digits; Esc clears the line.
    ("other", 1): ("25", "9<Up><F1>9<Escape>2<Prior><Down><F5><ctrl+Home><ctrl+g>5<Next><Return>"),
    # Ins at the start: the 2 goes in before the 5.
    ("other", 2): ("25", "5<Home><Insert>2<Return>"),
    # Insert mode by Ctrl-R (the cursor is a block; screenshot), x inserted
    # at the end and taken back.
    ("other", 3): ("25", "25<ctrl+r>|x<BackSpace><Return>"),
    # Tab, then the Ctrl forms of Home, End, the word moves and Ctrl-End.
    ("yes-no", 1): ("e", "h<Tab><ctrl+k>e<ctrl+n><ctrl+b><ctrl+f><ctrl+b><Right><ctrl+e><Return>"),
}
SCREENSHOT_PLAN = ("other", 3)


def strokes(plan):
    """The plan as (xdotool key, bytes for memory) pairs, and "|" marks where
    a screenshot is taken."""
    out = []
    for part in re.split(r"(<[^>]+>|\|)", plan):
        if part == "|":
            out.append(("|", b""))
        elif part.startswith("<"):
            out.append((part[1:-1], NAMED_KEYS[part[1:-1]]))
        else:
            for c in part:
                keysym = TURKISH_KEYSYMS.get(c) or ("space" if c == " " else c)
                out.append((keysym, c.encode("utf-8")))
    return out


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def command_name(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def unread_input(pid):
    """How many bytes wait unread in the input queue of the process's terminal."""
    tty = os.readlink("/proc/%d/fd/0" % pid)
    fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    finally:
        os.close(fd)


def strip_script_notes(data):
    """The bytes `script` recorded, without the lines it adds before and after."""
    if data.startswith(b"Script started on"):
        data = data[data.index(b"\n") + 1:]
    done = data.rfind(b"\nScript done on")
    return data[:done] if done >= 0 else data


# ---------------------------------------------------------------------------
# Images
# ---------------------------------------------------------------------------

class Image:
    """A screenshot of one window: width, height and RGB rows."""

    def __init__(self, ppm):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = ppm[header.end():]
        assert int(header.group(3)) == 255 and len(self.pixels) == self.width * self.height * 3

    def cell(self, row, column):
        """The pixels of a character cell (1-based) as bytes, the cell size
        taken from the window: 80x25 cells inside a narrow border."""
        cw, ch = self.width // WIDTH, self.height // HEIGHT
        bx, by = (self.width - WIDTH * cw) // 2, (self.height - HEIGHT * ch) // 2
        x, y = bx + (column - 1) * cw, by + (row - 1) * ch
        starts = [((y + i) * self.width + x) * 3 for i in range(ch)]
        return b"".join(self.pixels[start:start + cw * 3] for start in starts)

    def save_png(self, path):
        raw = b"".join(b"\0" + self.pixels[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0,
                                                 0))
                    + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# The X server and a terminal on it
# ---------------------------------------------------------------------------

class XServer:
    """A private Xvfb server with the Turkish letters bound to spare keycodes.
    -noreset keeps those bindings when the last client disconnects."""

    def __init__(self):
        self.home = tempfile.TemporaryDirectory()
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writer), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "1024x768x24"], pass_fds=(writer,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        try:
            number = b""
            end = time.monotonic() + 30
            while not number.endswith(b"\n"):
                if not select.select([reader], [], [], max(0, end - time.monotonic()))[0]:
                    raise AssertionError("Xvfb did not start")
                chunk = os.read(reader, 16)
                if not chunk:
                    raise AssertionError("Xvfb ended at its start")
                number += chunk
        finally:
            os.close(reader)
        # No resources of the user: a home of its own, a UTF-8 locale.
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home.name,
                    "DISPLAY": ":" + number.decode().strip(), "LC_ALL": "C.UTF-8",
                    "SHELL": "/bin/sh"}
        self.bind_turkish_letters()

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=True, timeout=60).stdout.decode()

    def bind_turkish_letters(self):
        spare = [int(m.group(1)) for m in re.finditer(r"^keycode\s+(\d+) =\s*$",
                                                      self.run("xmodmap", "-pke"), re.M)]
        pairs = list(TURKISH_KEYSYMS.values())
        pairs = [pairs[i:i + 2] for i in range(0, len(pairs), 2)]
        spare = [code for code in spare if code > 8][:len(pairs)]
        assert len(spare) == len(pairs), "not enough spare keycodes"
        expressions = []
        for code, (lower, upper) in zip(spare, pairs):
            expressions += ["-e", "keycode %d = %s %s" % (code, lower, upper)]
        self.run("xmodmap", *expressions)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.home.cleanup()


class TerminalRun:
    """One X terminal with the program inside. A small shell in the terminal
    paints the screen in the terminal's own colours with a steady block
    cursor, waits for the word to go, runs the program under `script`, waits
    again, paints the screen the same way and sleeps, so that the terminal's
    screen can be seen at the end and its cursor before and after."""

    def __init__(self, x, terminal):
        self.x = x
        self.dir = tempfile.TemporaryDirectory()
        self.keys = b""
        self.typed_at = None  # how much output there was when keys were last typed
        self.fed = 0
        self.screen = pyte.Screen(WIDTH, HEIGHT)
        self.stream = pyte.ByteStream(self.screen)
        self.terminal = None
        self.program = self.script = None
        d = self.dir.name
        path = {n: shlex.quote(os.path.join(d, n))
                for n in ("run", "pid", "term", "size", "ready", "go", "in", "out",
                          "status", "ended", "paint", "painted")}
        env = " ".join("%s=%s" % (k, shlex.quote(v))
                       for k, v in harness.program_env().items() if k != "TERM")
        with open(os.path.join(d, "run"), "w") as f:
            f.write("echo $$ > {pid}\n"
                    "echo \"$TERM\" > {term}\n"
                    "stty size > {size}\n"
                    "exec env -i {env} TERM=\"$TERM\" {program}\n".format(
                        env=env, program=shlex.quote(harness.PROGRAM), **path))
        paint = "printf '\\033[0m\\033[2 q\\033[H\\033[2J'"
        with open(os.path.join(d, "outer.sh"), "w") as f:
            f.write("{painting}\n"
                    ": > {ready}\n"
                    "while [ ! -e {go} ]; do sleep 0.02; done\n"
                    "script -q -f -e -E never --log-in {in} --log-out {out} -c 'sh {run}'\n"
                    "echo $? > {status}\n"
                    ": > {ended}\n"
                    "while [ ! -e {paint} ]; do sleep 0.02; done\n"
                    "{painting}\n"
                    ": > {painted}\n"
                    "exec sleep 600\n".format(painting=paint, **path))
        command, self.term = TERMINALS[terminal].command, TERMINALS[terminal].term
        self.same_as = TERMINALS[terminal].same_as
        title = "tilkicano-%s-%d" % (terminal, os.getpid())
        try:
            self.terminal = subprocess.Popen(
                [a.format(title=title) for a in command] + ["sh", os.path.join(d, "outer.sh")],
                env=x.env, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            self.window = poll(lambda: self.find_window(title), 30, "the terminal's window")
            poll(self.focus, 30, "the terminal to take the keyboard focus")
            poll(lambda: read_file(os.path.join(d, "ready")) is not None, 30, "the shell")
        except BaseException:
            self.close()
            raise

    def focus(self):
        """Gives the window the keyboard focus; True once it has it."""
        subprocess.run(["xdotool", "windowfocus", self.window], env=self.x.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.x.run("xdotool", "getwindowfocus").strip() == self.window

    def find_window(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^%s$" % re.escape(title)],
                               env=self.x.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL).stdout.split()
        return found[0].decode() if found else None

    def noted(self, name):
        data = read_file(os.path.join(self.dir.name, name))
        return None if data is None else data.decode().strip()

    def tell(self, word):
        with open(os.path.join(self.dir.name, word), "w"):
            pass

    def start(self):
        """Lets the shell start the program; waits until it runs."""
        self.tell("go")
        self.program = int(poll(lambda: self.noted("pid"), 30, "the program"))
        pid = self.program
        while command_name(pid) != "script":
            pid = parent_of(pid)
        self.script = pid

    def close(self):
        if self.terminal is not None and self.terminal.poll() is None:
            self.terminal.terminate()
            try:
                self.terminal.wait(10)
            except subprocess.TimeoutExpired:
                self.terminal.kill()
                self.terminal.wait()
        # The program outlives its terminal only if it ignored the hangup.
        try:
            if self.program and os.readlink("/proc/%d/exe" % self.program) == harness.PROGRAM:
                os.kill(self.program, 9)
        except OSError:
            pass
        self.dir.cleanup()

    # --- what was recorded --------------------------------------------------

    def recorded(self, name):
        return strip_script_notes(read_file(os.path.join(self.dir.name, name)) or b"")

    def replay(self):
        """Feeds the output recorded since the last call to the pyte screen."""
        out = self.recorded("out")
        self.stream.feed(out[self.fed:])
        self.fed = len(out)

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def cursor(self):
        return (self.screen.cursor.y + 1, self.screen.cursor.x + 1)

    def ended(self):
        return self.noted("ended") is not None

    # --- waiting for the program --------------------------------------------

    def _quiet(self):
        """True when the program waits for a key with its input read, and
        `script` has passed on all it wrote."""
        try:
            return (waits_for_input(self.program) and unread_input(self.program) == 0
                    and waits_for_input(self.script))
        except OSError:
            return False

    def settle(self, timeout=30, grown_from=None):
        """Waits until the program waits for a key (True) or has ended
        (False); with `grown_from`, only once the output has grown beyond
        that many bytes."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.ended():
                self.replay()
                return False
            size = len(self.recorded("out"))
            if self._quiet() and (grown_from is None or size > grown_from):
                time.sleep(0.03)
                if self._quiet() and len(self.recorded("out")) == size:
                    self.replay()
                    return True
            time.sleep(0.01)
        raise AssertionError("the program neither waited for a key nor ended")

    def wait_for_prompt(self):
        """Waits until the program asks for a line with its cursor shown."""
        grown_from = self.typed_at
        while self.settle(grown_from=grown_from):
            if not self.screen.cursor.hidden:
                return True
            grown_from = len(self.recorded("out"))
        return False

    # --- typing -------------------------------------------------------------

    def type(self, batch):
        """Types a batch of keys ending in a control byte and waits until
        `script` has passed that byte on (the keys before it with it)."""
        before = self.recorded("in")
        self.typed_at = len(self.recorded("out"))
        self.x.run("xdotool", "key", "--delay", "15", *[name for name, _ in batch])
        self.keys += b"".join(self.same_as.get(name, sent) for name, sent in batch)
        last = b"\x1b" if batch[-1][0] == "Escape" else NAMED_KEYS.get(batch[-1][0], b"")[-1:]
        assert last and last[0] < 0x20, "a batch must end in a control key"

        def passed_on():
            now = self.recorded("in")
            return len(now) >= len(before) + len(batch) and now.endswith(last)
        poll(passed_on, 30, "the terminal to send the keys")

    def screenshot(self):
        ppm = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                             env=self.x.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             check=True, timeout=60).stdout
        return Image(ppm)


# The tools of this test with the Debian packages that bring them.
TOOL_PACKAGES = {"Xvfb": "xvfb", "xdotool": "xdotool", "xmodmap": "x11-xserver-utils",
                 "import": "imagemagick", "script": "bsdutils", "xterm": "xterm",
                 "urxvt": "rxvt-unicode", "st": "stterm"}
# The fonts the terminals draw with, which no command shows.
FONT_PACKAGES = {"/etc/X11/fonts/misc/xfonts-base.alias": "xfonts-base",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf": "fonts-dejavu-core"}


def setUpModule():
    missing = [package for tool, package in TOOL_PACKAGES.items() if shutil.which(tool) is None]
    missing += [package for path, package in FONT_PACKAGES.items() if not os.path.exists(path)]
    if missing:
        raise AssertionError("the X terminal test needs the Debian packages " + " ".join(missing)
                             + " (sudo apt-get install -y " + " ".join(missing) + ")")


class XTerminalTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def version(self, terminal):
        command = TERMINALS[terminal].version
        result = subprocess.run(command, env=self.x.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=30).stdout
        return result.decode("utf-8", "replace").strip().split("\n")[0]

    def assert_matches_memory(self, run, where):
        memory = MemoryScreen(run.keys)
        where += "; the terminal sent, last: %r" % run.recorded("in")[-100:]
        self.assertEqual(run.rows(), memory.rows, where)
        self.assertEqual(run.cursor(), memory.cursor, where)
        return memory

    def assert_cursor_drawn(self, run, terminal, shape, memory):
        """The cursor's cell differs from a blank cell of the last row, which
        the program painted and never writes; the screenshot is kept."""
        row, column = memory.cursor
        last = None

        def drawn():
            nonlocal last
            last = run.screenshot()
            return last.cell(row, column) != last.cell(HEIGHT, column)
        try:
            poll(drawn, 5, "a drawn cursor")
        except AssertionError:
            pass
        last.save_png(os.path.join(ARTEFACTS, "%s-%s.png" % (terminal, shape)))
        blank = last.cell(HEIGHT, column)
        self.assertEqual(len(set(blank[i:i + 3] for i in range(0, len(blank), 3))), 1,
                         "the blank cell of the last row is not of one colour")
        self.assertTrue(last.cell(row, column) != blank,
                        "%s: no %s cursor drawn at %r" % (terminal, shape, memory.cursor))

    def assert_nothing_written_after(self, run, terminal, memory):
        """At the end the cursor stands where the program left it, and the
        rest of its row is blank: the bytes that gave the terminal back
        printed nothing (a terminal may print part of a sequence it does
        not know)."""
        end = self.settled_image(run)
        end.save_png(os.path.join(ARTEFACTS, "%s-end.png" % terminal))
        row, column = memory.cursor
        blank = end.cell(HEIGHT, WIDTH)
        written = [c for c in range(column + 1, WIDTH + 1) if end.cell(row, c) != blank]
        self.assertEqual(written, [], "%s: cells written after the end on row %d" % (terminal, row))

    def settled_image(self, run):
        """A screenshot once two in a row are alike."""
        previous = run.screenshot()
        for _ in range(100):
            time.sleep(0.05)
            now = run.screenshot()
            if now.pixels == previous.pixels:
                return now
            previous = now
        return previous

    def answer(self, run, terminal, plan, where):
        """Types the keys of a plan, in batches that end in a control key."""
        batch = []
        for stroke in strokes(plan):
            if stroke[0] == "|":
                run.type(batch)
                batch = []
                self.assertTrue(run.settle(grown_from=run.typed_at))
                memory = self.assert_matches_memory(run, where + ", in insert mode")
                self.assert_cursor_drawn(run, terminal, "block", memory)
                continue
            batch.append(stroke)
            if stroke[0] == "Escape":
                # The decoder tells a lone Esc by the silence after it: the
                # next key waits until the line is cleared.
                run.type(batch)
                batch = []
                cleared = MemoryScreen(run.keys).cursor
                poll(lambda: run.settle() and run.cursor() == cleared, 10,
                     "%s: Esc to clear the line" % where)
        if batch:
            run.type(batch)

    def converse(self, terminal):
        """A whole conversation in one terminal: the screen at every prompt
        and at the end, the cursor drawn at a prompt in both shapes, and the
        terminal's own cursor after the end where it can be given back."""
        print("\n%s: %s" % (terminal, self.version(terminal)), file=sys.stderr)
        run = TerminalRun(self.x, terminal)
        try:
            own_cursor = self.settled_image(run).cell(1, 1)
            run.start()
            user = ScriptedUser(name=NAME)
            answers = iter(user.plan().answers)
            seen = {}
            prompts = 0
            while run.wait_for_prompt():
                prompts += 1
                where = "%s, prompt %d" % (terminal, prompts)
                memory = self.assert_matches_memory(run, where)
                kind, keys = next(answers)
                answer = keys[:-1].decode("utf-8")
                seen[kind] = seen.get(kind, 0) + 1
                line, plan = EDITED.get((kind, seen[kind]), (answer, answer + "<Return>"))
                self.assertEqual(answer, line, where)
                if (kind, seen[kind]) == SCREENSHOT_PLAN:
                    self.assert_cursor_drawn(run, terminal, "underline", memory)
                self.answer(run, terminal, plan, where)
                if (kind, seen[kind]) in EDITED:
                    # Planned again from the keys the terminal sent; the
                    # edited answers all come before the games, whose moves
                    # the user keeps.
                    answers = iter(user.plan(run.keys).answers)
                self.assertLess(prompts, 200)
            self.assertEqual(next(answers, None), None)
            print("%s: %d prompts, %d bytes of keys" % (terminal, prompts, len(run.keys)),
                  file=sys.stderr)
            self.assertEqual(run.noted("term"), run.term)
            self.assertEqual(run.noted("size"), "%d %d" % (HEIGHT, WIDTH))
            self.assertEqual(poll(lambda: run.noted("status"), 30, "the status"), "0")
            memory = self.assert_matches_memory(run, "%s, the end" % terminal)
            self.assertTrue(memory.ended_by_last_line)
            self.assertEqual(seen.get("name"), 1)
            self.assertGreaterEqual(seen.get("other", 0), 3)
            self.assert_nothing_written_after(run, terminal, memory)
            run.tell("paint")
            poll(lambda: run.noted("painted") is not None, 30, "the shell to paint")
            after = self.settled_image(run)
            after.save_png(os.path.join(ARTEFACTS, "%s-after.png" % terminal))
            if TERMINALS[terminal].resets_cursor_colour:
                self.assertTrue(after.cell(1, 1) == own_cursor,
                                "%s: the terminal's own cursor is not back" % terminal)
        finally:
            run.close()

    def test_xterm(self):
        self.converse("xterm")

    def test_rxvt_unicode(self):
        self.converse("rxvt-unicode")

    def test_st(self):
        self.converse("st")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: %s PROGRAM MEMORY_SCREEN_TOOL ARTEFACT_DIR [unittest options]"
                 % sys.argv[0])
    harness.PROGRAM, harness.MEMORY_TOOL, ARTEFACTS = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(ARTEFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)

"""The program inside GNU screen, one more terminal emulator with its own key
bytes and its own TERM: the window must show what the same keys give in
memory, at the prompts of a conversation and after editing keys, and the
shell around the program must find the terminal as it left it. Nothing of
the session may outlive a test."""

import fcntl
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import harness
from harness import Answerer, MemoryScreen

WIDTH, HEIGHT = 80, 25


def setUpModule():
    if shutil.which("screen") is None:
        raise unittest.SkipTest("GNU screen is not installed (Debian package 'screen')")


def kept_by_hardcopy(row):
    """A row as screen's hardcopy writes it: one byte per cell, the low eight
    bits of the cell's code point (so 'ı' comes out as '1' and 'ş' as '_'),
    read back here as Latin-1; trailing blanks dropped."""
    return "".join(chr(ord(c) & 0xFF) for c in row).rstrip(" ")


def stuff_argument(data):
    """Bytes as an argument of screen's stuff command, which takes ^X for a
    control key, a backslash for an escape and $NAME for a variable: letters
    and digits as they are, every other byte as a three-digit octal escape."""
    return "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "\\%03o" % b
                   for b in data)


def _alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def _poll(condition, timeout, what):
    """Waits until `condition()` gives something true and returns it."""
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.005)


class ScreenSession:
    """The program in the one window of a private, detached screen session
    of exactly 80x25 with no configuration. A small shell around it notes
    the terminal's modes before and after and the program's exit status,
    then sleeps, so that the window keeps the program's last screen.

    A session started detached gets an 80x24 window, and screen resizes
    windows only for a display: a display of 80x25 is attached for a moment
    and detached again while the shell waits for that size."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        sockets = os.path.join(d, "sockets")
        os.mkdir(sockets, 0o700)
        self.sockets = sockets
        self.name = "tk%d" % os.getpid()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SCREENDIR": sockets}
        self.keys = b""
        self.server = self.shell = self.program = None
        env = " ".join("%s=%s" % (k, shlex.quote(v))
                       for k, v in harness.program_env().items() if k != "TERM")
        paths = {n: shlex.quote(os.path.join(d, n)) for n in ("shell", "before", "status", "after")}
        script = os.path.join(d, "run.sh")
        with open(script, "w") as f:
            # The sleep at the end keeps the window no longer than a test may run.
            f.write("echo $$ > {shell}\n"
                    "while [ \"$(stty size)\" != \"{rows} {columns}\" ]; do sleep 0.01; done\n"
                    "stty -g > {before}\n"
                    "env -i {env} TERM=\"$TERM\" {program}\n"
                    "echo $? > {status}\n"
                    "stty -g > {after}.new && mv {after}.new {after}\n"
                    "exec sleep 120\n".format(rows=HEIGHT, columns=WIDTH, env=env,
                                               program=shlex.quote(harness.PROGRAM), **paths))
        try:
            # -D -m: detached, and the server stays this process's child.
            self.server = subprocess.Popen(
                ["screen", "-c", "/dev/null", "-S", self.name, "-D", "-m", "-h", "0", "-U",
                 "-ln", "sh", script], env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _poll(self.info, 10, "the session")
            self._size_window()
            self.shell = int(_poll(lambda: self.noted("shell"), 10, "the shell"))
            _poll(lambda: self.noted("before"), 10, "the program's start")
            self.program = _poll(self._program_pid, 10, "the program")
        except BaseException:
            self.close()
            raise

    def _size_window(self):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
        client = subprocess.Popen(["screen", "-c", "/dev/null", "-r", self.name],
                                  env=dict(self.env, TERM="vt100"), stdin=slave, stdout=slave,
                                  stderr=slave, start_new_session=True)
        try:
            def sized():
                while select.select([master], [], [], 0)[0]:
                    os.read(master, 65536)  # what the display would show
                info = self.info()
                return info is not None and info[1] == (WIDTH, HEIGHT)
            _poll(sized, 10, "the window to take the display's size")
            self.command("-X", "detach")
            client.wait(10)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            os.close(master)
            os.close(slave)

    def _program_pid(self):
        """The shell's child, which runs the program."""
        try:
            with open("/proc/%d/task/%d/children" % (self.shell, self.shell)) as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def command(self, *args):
        return subprocess.run(["screen", "-S", self.name] + list(args), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)

    def info(self):
        """(cursor (row, column), 1-based, the window's (width, height)), or
        None while the session does not answer."""
        found = re.search(rb"\((\d+),(\d+)\)/\((\d+),(\d+)\)", self.command("-Q", "info").stdout)
        if not found:
            return None
        x, y, w, h = (int(n) for n in found.groups())
        return (y, x), (w, h)

    def send(self, data):
        self.keys += data
        self.command("-X", "stuff", stuff_argument(data)).check_returncode()

    def snapshot(self):
        """(rows as hardcopy keeps them, cursor), or None while incomplete."""
        path = os.path.join(self.dir.name, "hardcopy")
        if os.path.exists(path):
            os.remove(path)
        self.command("-X", "hardcopy", path)
        info = self.info()
        try:
            with open(path, "rb") as f:
                text = f.read().decode("latin-1")
        except OSError:
            return None
        if not text.endswith("\n") or info is None:
            return None
        # One line per row; other versions of screen may pad rows or add blank lines.
        rows = [row.rstrip(" ") for row in text.split("\n")[:-1]] + [""] * HEIGHT
        return rows[:HEIGHT], info[0]

    def shown(self, expected, timeout=10):
        """Waits until the window shows `expected` (rows, cursor); returns
        what it shows at last."""
        end = time.monotonic() + timeout
        while True:
            last = self.snapshot()
            if last == expected or time.monotonic() > end:
                return last
            time.sleep(0.01)

    def ended(self):
        return self.noted("after") is not None

    def wait_exit(self, timeout=20):
        _poll(self.ended, timeout, "the program's end")

    def noted(self, name):
        try:
            with open(os.path.join(self.dir.name, name)) as f:
                text = f.read()
        except OSError:
            return None
        return text.strip() if text.endswith("\n") else None

    def close(self):
        """Ends the session; returns the processes and sockets that outlived it."""
        if self.program and _alive(self.program):
            # Ended before the session, so that the shell reaps it.
            os.kill(self.program, signal.SIGHUP)
            try:
                _poll(self.ended, 5, "the program's end")
            except AssertionError:
                pass
        if self.server is not None and self.server.poll() is None:
            self.command("-X", "quit")
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        pids = [p for p in (self.server and self.server.pid, self.shell, self.program) if p]
        try:
            _poll(lambda: not any(_alive(p) for p in pids), 5, "the session's processes to end")
        except AssertionError:
            pass
        left = [p for p in pids if _alive(p)]
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        sockets = os.listdir(self.sockets)
        self.dir.cleanup()
        return left, sockets

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        left, sockets = self.close()
        if exc_type is None and (left or sockets):
            raise AssertionError("left behind: processes %s, sockets %s" % (left, sockets))


class ScreenTest(unittest.TestCase):

    def assert_shows(self, session, memory, msg=None):
        """The window shows the rows and the cursor of the same keys played in
        memory; returns its rows."""
        expected = ([kept_by_hardcopy(row) for row in memory.rows], memory.cursor)
        self.assertEqual(session.shown(expected), expected, msg)
        return expected[0]

    def assert_given_back(self, session):
        self.assertEqual(session.noted("status"), "0")
        self.assertEqual(session.noted("after"), session.noted("before"))

    def test_a_conversation_shows_at_every_prompt_what_memory_shows(self):
        with ScreenSession() as session:
            answerer = Answerer()
            asked, guessed = 0, False
            while True:
                memory = MemoryScreen(session.keys)
                if memory.ended_by_last_line:
                    session.wait_exit()
                rows = self.assert_shows(session, memory)
                row, column = memory.cursor
                if memory.ended_by_last_line:
                    break
                asked += 1
                self.assertLess(asked, 200)
                if asked == 1:  # the name question
                    self.assertEqual(rows[:5], [kept_by_hardcopy(r) for r in
                                                ["merhaba", "ben tilkicano...",
                                                 "senin adın ne güzelim", "?", ""]])
                    self.assertEqual((row, column), (4, 3))
                elif asked == 2:  # the age question, first with a refused number
                    session.send(b"abc\r")
                    continue
                elif asked == 3:
                    self.assertEqual(rows[row - 4:row], ["? abc", "", "Redo from start", "?"])
                    self.assertEqual(column, 3)
                elif rows[row - 1] == kept_by_hardcopy(Answerer.GAME_ONE_PROMPT) and not guessed:
                    guessed = True  # the first game's first prompt
                    self.assertEqual(column, len(Answerer.GAME_ONE_PROMPT) + 1)
                reply = answerer.answer(memory.rows, memory.cursor)
                session.send(reply.encode("utf-8") + b"\r")
            self.assertGreater(asked, 15)
            self.assertTrue(guessed)
            self.assertEqual(rows[row - 2], "eeeeyvallah.")
            self.assertEqual(column, 1)
            self.assert_given_back(session)

    def test_editing_keys_as_screen_sends_them(self):
        # What screen sends into a window that has not asked for application
        # cursor keys, whatever the outer terminal sends: Home CSI 1~, End
        # CSI 4~, Ins CSI 2~, Del CSI 3~, Backspace DEL, the arrows CSI C/D;
        # and the arrows as its terminfo entry gives them, SS3 C/D.
        steps = [(b"veli", "veli"),
                 (b"\x1b[1~A", "Aeli"),  # Home, a letter over the first one
                 (b"\x1b[2~" + "ş".encode(), "Aşeli"),  # Ins, a letter inserted
                 (b"\x1b[4~\x7f", "Aşel"),  # End, Backspace
                 (b"\x1bOD\x1b[D\x1b[3~", "Aşl"),  # Left twice, Del
                 (b"\x1bOC\x1b[Cx", "Aşl x"),  # Right to the end, Right adds a blank
                 (b"\x1b[D\x1b[D\x05", "Aşl"),  # Left twice, Ctrl-E
                 (b"\x1b", "")]  # Esc alone, last: in memory it ends the burst
        with ScreenSession() as session:
            for keys, line in steps:
                session.send(keys)
                rows = self.assert_shows(session, MemoryScreen(session.keys), keys)
                self.assertEqual(rows[3], kept_by_hardcopy("? " + line), keys)

    def test_ctrl_c_breaks_the_line_and_gives_the_terminal_back(self):
        with ScreenSession() as session:
            session.send(b"ali\r4")
            self.assert_shows(session, MemoryScreen(session.keys))
            session.send(b"\x03")
            session.wait_exit()
            memory = MemoryScreen(session.keys)
            self.assertFalse(memory.ended_by_last_line)
            rows = self.assert_shows(session, memory)
            self.assertEqual(rows[7], "? 4*Break*")
            self.assertEqual(memory.cursor, (8, 11))
            self.assert_given_back(session)


if __name__ == "__main__":
    harness.main()

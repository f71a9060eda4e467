"""Shared pieces of the end-to-end tests.

The real program runs in a pseudo-terminal whose screen is kept by pyte, or in
a private tmux server, or with pipes and files. The time of day is frozen from
outside by libfaketime (the monotonic clock stays real), so the random source
is reseeded the same way in every run, and the same keys played in memory by
the test tool tilkicano_memory_screen give the screen the terminal must show.

A test script is run as:

  python3 SCRIPT PROGRAM MEMORY_SCREEN_TOOL PROGRAM_WITH_WAITS

where PROGRAM_WITH_WAITS is the program built with waits of real length.
"""

import fcntl
import glob
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import pyte

PROGRAM = None
MEMORY_TOOL = None
PROGRAM_WITH_WAITS = None

# The time of day every run sees: frozen, in UTC.
FROZEN_TIME = "2026-12-22 12:34:56"
FROZEN_ARGS = ["12", "34", "56", "0"]

# What the renderer sends last when it gives the terminal back.
RESTORE = b"\x1b7\x1b[r\x1b8\x1b[0m\x1b[?25h\x1b[0 q"
RESTORE_LINUX = b"\x1b7\x1b[r\x1b8\x1b[0m\x1b[?25h\x1b[?0c"


def main():
    """Takes the program and the tool from the command line, runs the tests."""
    global PROGRAM, MEMORY_TOOL, PROGRAM_WITH_WAITS
    if len(sys.argv) < 4:
        sys.exit("usage: %s PROGRAM MEMORY_SCREEN_TOOL PROGRAM_WITH_WAITS [unittest options]"
                 % sys.argv[0])
    PROGRAM, MEMORY_TOOL, PROGRAM_WITH_WAITS = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


def faketime_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    if not found:
        raise unittest.SkipTest("libfaketime is not installed")
    return found[0]


def program_env(term="xterm-256color", frozen=True):
    """A small, fixed environment: a known terminal type and, unless the
    waits must take real time, the frozen local time. (Under libfaketime a
    sleep to an absolute deadline on the monotonic clock returns at once.)"""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": term, "TZ": "UTC"}
    if frozen:
        env.update({"LD_PRELOAD": faketime_library(), "FAKETIME": FROZEN_TIME,
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    return env


# ---------------------------------------------------------------------------
# The same keys in memory
# ---------------------------------------------------------------------------

class MemoryScreen:
    """The screen the conversation ends with when the keys are played in memory."""

    def __init__(self, keys, width=80, height=25):
        out = subprocess.run([MEMORY_TOOL, str(width), str(height)] + FROZEN_ARGS,
                             input=keys, stdout=subprocess.PIPE, check=True).stdout
        lines = out.decode("utf-8").split("\n")
        self.rows = lines[:height]
        _, row, column = lines[height].split()
        self.cursor = (int(row), int(column))
        self.ended_by_last_line = lines[height + 1] == "ended last-line"


# ---------------------------------------------------------------------------
# Checks on the bytes sent to a terminal
# ---------------------------------------------------------------------------

# Everything the renderer may send besides text: CSI sequences, OSC strings
# ended by ST or BEL (the cursor colour), the three ESC forms it uses, CR, LF
# and BEL.
_CONTROL = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][ -~]*(?:\x1b\\|\x07)|\x1b[78M]|[\r\n\x07]")


def stray_controls(output):
    """The control bytes of `output` that are not part of what a terminal
    needs: C0 bytes other than ESC sequences, CR, LF and BEL; DEL; C1 code
    points; and UTF-8 that does not decode."""
    rest = _CONTROL.sub(b"", bytes(output))
    found = [b for b in rest if b < 0x20 or b == 0x7F]
    try:
        text = rest.decode("utf-8")
    except UnicodeDecodeError as error:
        return found + ["bad UTF-8 at %d" % error.start]
    return found + [hex(ord(c)) for c in text if 0x80 <= ord(c) <= 0x9F]


# ---------------------------------------------------------------------------
# The program in a pseudo-terminal, its screen kept by pyte
# ---------------------------------------------------------------------------

def _process_state(pid):
    """(state letter, wait channel) of a process, or (None, "") when gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % pid) as f:
            wchan = f.read()
        return state, wchan
    except OSError:
        return None, ""


def peak_rss_kb(pid):
    """The most memory the living process has held since it started the
    program (VmHWM; the rusage of a child forked from this interpreter would
    count the interpreter's pages too)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


def waits_for_input(pid):
    """True while the process sleeps in poll, which it does only when the line
    editor asks for a key and none is queued."""
    state, wchan = _process_state(pid)
    return state == "S" and "poll" in wchan


class PtyProgram:
    """The program with a pseudo-terminal as its controlling terminal, its
    output fed to a pyte screen of the same size. `stdin` and `stdout` may
    name file descriptors to use instead of the terminal."""

    def __init__(self, width=80, height=25, stdin=None, stdout=None, term="xterm-256color",
                 drop_bells=False, wrapper=(), program=None):
        self.width, self.height = width, height
        self.drop_bells = drop_bells  # a flood of beeps need not go through pyte
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        self.errors = tempfile.TemporaryFile()
        self.workdir = tempfile.TemporaryDirectory()
        program = program or PROGRAM
        env = program_env(term, frozen=program == PROGRAM)
        self.pid = os.fork()
        if self.pid == 0:  # the child: a session of its own on the terminal
            try:
                os.chdir(self.workdir.name)
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core files
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                os.dup2(self.slave if stdin is None else stdin, 0)
                os.dup2(self.slave if stdout is None else stdout, 1)
                os.dup2(self.errors.fileno(), 2)
                os.closerange(3, 1024)
                command = list(wrapper) + [program]
                os.execve(shutil.which(command[0]) or command[0], command, env)
            finally:
                os._exit(127)
        os.set_blocking(self.master, False)
        self.screen = pyte.Screen(width, height)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()
        self.status = None
        self.keys = b""

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.kill(self.pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
            self.wait_exit(5)
        os.close(self.master)
        os.close(self.slave)
        self.errors.close()
        self.workdir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- bytes in and out ---------------------------------------------------

    def pump(self, timeout=0.0):
        """Reads what the program wrote (waiting up to `timeout` for the first
        bytes) into the screen. True when something came."""
        got = False
        while True:
            ready, _, _ = select.select([self.master], [], [], timeout if not got else 0)
            if not ready:
                return got
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return got
            if not data:
                return got
            self.output += data
            self.stream.feed(data.replace(b"\x07", b"") if self.drop_bells else data)
            got = True

    def send(self, data):
        """Types bytes, reading the program's output meanwhile so that neither
        side blocks on a full buffer."""
        self.keys += data
        view = memoryview(data)
        while view:
            _, writable, _ = select.select([], [self.master], [], 0.05)
            if writable:
                try:
                    n = os.write(self.master, view[:4096])
                    view = view[n:]
                except BlockingIOError:
                    pass
            self.pump()
            if self.poll_exit() is not None:
                return

    # --- the program's state ------------------------------------------------

    def poll_exit(self, options=os.WNOHANG):
        if self.status is not None:
            return self.status
        pid, status = os.waitpid(self.pid, options)
        if pid == 0:
            return None
        if os.WIFSTOPPED(status):
            return None
        self.status = status
        self.pump()
        return status

    def stopped(self, timeout=5):
        """Waits until the program has stopped itself; True when it did."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.01)
            pid, status = os.waitpid(self.pid, os.WNOHANG | os.WUNTRACED)
            if pid and os.WIFSTOPPED(status):
                return True
            if pid:
                self.status = status
                return False
        return False

    def wait_for_input(self, timeout=20):
        """Waits until the line editor waits for a key with its cursor shown;
        False when the program ended instead."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.005)
            if self.poll_exit() is not None:
                return False
            if waits_for_input(self.pid):
                # Everything written before the wait is in the pty by now.
                while self.pump(0.01):
                    pass
                if waits_for_input(self.pid) and not self.screen.cursor.hidden:
                    return True
        raise AssertionError("the program neither waited for a key nor ended")

    def wait_for_input_in_poll(self, timeout=20):
        """Waits until the program sleeps waiting for a key, whatever the
        terminal shows (for output that goes elsewhere)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.poll_exit() is not None:
                return False
            if waits_for_input(self.pid):
                return True
            time.sleep(0.005)
        raise AssertionError("the program neither waited for a key nor ended")

    def wait_exit(self, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.01)
            if self.poll_exit() is not None:
                return self.status
        raise AssertionError("the program did not end")

    def exit_code(self):
        return os.WEXITSTATUS(self.status) if os.WIFEXITED(self.status) else None

    def exit_signal(self):
        return os.WTERMSIG(self.status) if os.WIFSIGNALED(self.status) else None

    def peak_rss_kb(self):
        return peak_rss_kb(self.pid)

    def cpu_seconds(self):
        """Processor time the living program has used so far."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def modes(self):
        return termios.tcgetattr(self.slave)

    def wait_for_raw_mode(self, timeout=10):
        """Waits until the program has switched the terminal to raw mode;
        keys typed before that are cooked by the kernel (CR becomes LF)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.modes()[3] & termios.ICANON:
                return
            time.sleep(0.001)
        raise AssertionError("the terminal never went into raw mode")

    # --- the screen ---------------------------------------------------------

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def cursor(self):
        """1-based (row, column) of the terminal's cursor."""
        return (self.screen.cursor.y + 1, self.screen.cursor.x + 1)


# ---------------------------------------------------------------------------
# Answering the conversation from what the screen shows
# ---------------------------------------------------------------------------

class Answerer:
    """Answers whatever the program asks, from the screen: the name first,
    "e" to every (e/h) question, a number to every other question, a search
    by halves in the first game, and in the second game an empty line (the
    guess is right) or, for an angry ending, "y" and "d" in turn."""

    GAME_ONE_PROMPT = "tahmin et bakalım..? "
    GAME_TWO_RULES = "tahminimde yükselmem gerekirse"

    def __init__(self, name="ali", second_game="right"):
        self.name = name
        self.second_game = second_game
        self.asked_name = False
        self.low, self.high = 1, 100
        self.last_guess = None
        self.in_second_game = False
        self.second_game_turns = 0

    def answer(self, rows, cursor):
        row, column = cursor
        # What stands before the answer: on the cursor's row, or at the end of
        # the row above when the prompt filled its row.
        prompt = (rows[row - 1][:column - 1] if column > 1 else rows[row - 2]).rstrip()
        if any(self.GAME_TWO_RULES in r for r in rows):
            self.in_second_game = True
        if prompt.endswith(self.GAME_ONE_PROMPT.rstrip()):
            return self._guess(rows, row)
        if prompt.endswith("(e/h)?"):
            return "e"
        if self.in_second_game:
            self.second_game_turns += 1
            if self.second_game == "right":
                return ""
            return "y" if self.second_game_turns % 2 else "d"
        if not self.asked_name:
            self.asked_name = True
            return self.name
        return "25"

    def _guess(self, rows, row):
        if self.last_guess is not None:
            echoed = self.GAME_ONE_PROMPT + str(self.last_guess)
            above = [i for i in range(row - 1) if rows[i] == echoed]
            hint = " ".join(rows[above[-1] + 1:row - 1]) if above else ""
            if "düş" in hint or "aşşalara" in hint:
                self.high = self.last_guess - 1
            elif "çık" in hint:
                self.low = self.last_guess + 1
            else:
                raise AssertionError("no hint after the guess %d in %r" % (self.last_guess, rows))
        self.last_guess = (self.low + self.high) // 2
        return str(self.last_guess)


def talk(program, answerer, enter=b"\r", limit=200):
    """Answers questions until the program ends; returns how many it asked."""
    asked = 0
    while program.wait_for_input():
        asked += 1
        if asked > limit:
            raise AssertionError("more than %d questions" % limit)
        reply = answerer.answer(program.rows(), program.cursor())
        program.send(reply.encode("utf-8") + enter)
    return asked


# ---------------------------------------------------------------------------
# The program inside a private tmux server
# ---------------------------------------------------------------------------

class TmuxProgram:
    """The program in a pane of a private tmux server of an exact size. A
    small shell around it notes the terminal's modes before and after and
    the program's exit status, then sleeps, so that the pane shows the
    program's last screen untouched."""

    def __init__(self, width=80, height=25):
        if shutil.which("tmux") is None:
            raise unittest.SkipTest("tmux is not installed")
        self.dir = tempfile.TemporaryDirectory()
        self.server = "tk%d" % os.getpid()
        self.keys = b""
        d = self.dir.name
        env = " ".join("%s='%s'" % kv for kv in program_env("tmux-256color").items())
        script = os.path.join(d, "run.sh")
        with open(script, "w") as f:
            f.write("stty -g > %s/before\n"
                    "env -i %s %s\n"
                    "echo $? > %s/status\n"
                    "stty -g > %s/after.new\n"
                    "mv %s/after.new %s/after\n"
                    "exec sleep 600\n" % (d, env, PROGRAM, d, d, d, d))
        # The pane starts with a placeholder so that the status line is off
        # and the size final before the program reads it.
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "sleep 600")
        self.tmux("set", "-g", "status", "off")
        self.tmux("respawn-pane", "-k", "sh %s" % script)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              check=True).stdout.decode("utf-8")

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def display(self, fmt):
        return self.tmux("display", "-p", fmt).strip()

    def program_pid(self):
        """The program's process: the shell's child in the pane."""
        shell = int(self.display("#{pane_pid}"))
        try:
            with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def ended(self):
        return os.path.exists(os.path.join(self.dir.name, "after"))

    def rows(self):
        lines = self.tmux("capture-pane", "-p").split("\n")
        return [line.rstrip() for line in lines[:-1]]

    def cursor(self):
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return (int(y) + 1, int(x) + 1)

    def cursor_shown(self):
        return self.display("#{cursor_flag}") == "1"

    def _settled(self):
        """The pane's screen once it stops changing."""
        previous = None
        for _ in range(100):
            now = (self.rows(), self.cursor(), self.cursor_shown())
            if now == previous:
                return now
            previous = now
            time.sleep(0.02)
        return previous

    def wait_for_input(self, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.ended():
                return False
            pid = self.program_pid()
            if pid and waits_for_input(pid):
                _, _, shown = self._settled()
                if shown and waits_for_input(pid):
                    return True
            time.sleep(0.005)
        raise AssertionError("the program neither waited for a key nor ended")

    def send(self, data):
        self.keys += data
        text = data.decode("utf-8")
        for part in re.split(r"(\r)", text):
            if part == "\r":
                self.tmux("send-keys", "Enter")
            elif part:
                self.tmux("send-keys", "-l", "--", part)

    def wait_exit(self, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.ended():
                self._settled()
                return
            time.sleep(0.01)
        raise AssertionError("the program did not end")

    def noted(self, name):
        with open(os.path.join(self.dir.name, name)) as f:
            return f.read().strip()

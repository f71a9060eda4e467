"""Shared pieces of the end-to-end tests.

The real program runs in a pseudo-terminal whose screen is kept by pyte, or in
the window of a private tmux or GNU screen session, or with pipes and files.
The time of day is frozen from outside by libfaketime (the monotonic clock
stays real), so the random source is reseeded the same way in every run, and
the same keys played in memory by the test tool tilkicano_memory_screen give
the screen the terminal must show. The same tool plays the scripted user of
the in-memory tests at that time and prints its answers, which the tests
type as the user of a whole conversation.

A test script is run as:

  python3 SCRIPT PROGRAM MEMORY_SCREEN_TOOL PROGRAM_WITH_WAITS

where PROGRAM_WITH_WAITS is the program built with waits of real length.

A tool a script needs that is not installed fails the script with the Debian
package to install; nothing is skipped for a missing tool.

The end-to-end suites of tests/e2e, tests/xterm and tests/linux_console all
import this module; the test runner puts tests/common on PYTHONPATH.
"""

import fcntl
import glob
import json
import os
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

try:
    import pyte
except ImportError:  # reported by require() with the package to install
    pyte = None

PROGRAM = None
MEMORY_TOOL = None
PROGRAM_WITH_WAITS = None

# The time of day every run sees: frozen, in UTC.
FROZEN_TIME = "2026-12-22 12:34:56"
FROZEN_ARGS = ["12", "34", "56", "0"]

# What the renderer sends last when it gives the terminal back.
RESTORE = b"\x1b7\x1b[r\x1b8\x1b[0m\x1b[?25h\x1b[0 q"
RESTORE_LINUX = b"\x1b7\x1b[r\x1b8\x1b[0m\x1b[?25h\x1b[?0c"



def main(needs=()):
    """Takes the program and the tool from the command line, checks that the
    tools named in `needs` are installed, runs the tests."""
    global PROGRAM, MEMORY_TOOL, PROGRAM_WITH_WAITS
    if len(sys.argv) < 4:
        sys.exit("usage: %s PROGRAM MEMORY_SCREEN_TOOL PROGRAM_WITH_WAITS [unittest options]"
                 % sys.argv[0])
    PROGRAM, MEMORY_TOOL, PROGRAM_WITH_WAITS = (os.path.abspath(a) for a in sys.argv[1:4])
    missing = [problem for problem in map(missing_tool, needs) if problem]
    if missing:
        sys.exit("FAIL: " + "\nFAIL: ".join(missing))
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)


# ---------------------------------------------------------------------------
# The tools the tests run
# ---------------------------------------------------------------------------

def _faketime_libraries():
    return sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))


# Each tool: how to tell that it is there, and the Debian package that brings it.
TOOLS = {
    "faketime": (_faketime_libraries, "faketime"),
    "pyte": (lambda: pyte is not None, "python3-pyte"),
    "tmux": (lambda: shutil.which("tmux"), "tmux"),
    "screen": (lambda: shutil.which("screen"), "screen"),
    "asciinema": (lambda: shutil.which("asciinema"), "asciinema"),
}


def missing_tool(tool):
    """What to say when `tool` is not installed, or None when it is."""
    present, package = TOOLS[tool]
    if present():
        return None
    return ("%s is not installed; these tests need the Debian package %s"
            " (sudo apt-get install %s)" % (tool, package, package))


def require(tool):
    """Fails the calling test when `tool` is not installed."""
    problem = missing_tool(tool)
    if problem:
        raise AssertionError(problem)


def faketime_library():
    require("faketime")
    return _faketime_libraries()[0]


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
        require("pyte")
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
# The scripted user's plan, typed at every prompt
# ---------------------------------------------------------------------------

class Plan:
    """The answers of the scripted user, in order, as the memory tool plays
    them at the frozen time: (kind, keys) pairs, the keys ending in Enter,
    and whether the conversation then ends by its last line."""

    def __init__(self, output):
        self.answers = []
        self.ended_by_last_line = None
        for line in output.decode("utf-8").splitlines():
            word, rest = line.split(" ", 1)
            if word == "answer":
                kind, keys = rest.split(" ", 1)
                self.answers.append((kind, json.loads(keys).encode("utf-8")))
            elif word == "ended":
                self.ended_by_last_line = rest == "last-line"

    def keys(self):
        return b"".join(keys for _, keys in self.answers)


class ScriptedUser:
    """The user of the in-memory tests (testing/scripted_user.h), whose
    answers the memory tool plans: "ali" (or `name`), "e" to every (e/h)
    prompt, 25 to every other question, a search by halves in the first game,
    and in the second game Enter, or with `angry` "y" and "d" in turn until
    the persona ends the run."""

    def __init__(self, name=None, angry=False):
        self.name = name
        self.angry = angry

    def plan(self, typed=b"", width=80, height=25):
        """The answers from the screen that the keys `typed` lead to on."""
        command = [MEMORY_TOOL, "--plan", str(width), str(height)] + FROZEN_ARGS + ["--typed"]
        if self.angry:
            command.append("--angry")
        if self.name is not None:
            command += ["--name", self.name]
        done = subprocess.run(command, input=typed, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise AssertionError("no plan: " + done.stderr.decode("utf-8", "replace"))
        return Plan(done.stdout)


def talk(program, user=None, enter=b"\r", limit=200, hold=True):
    """Types the scripted user's plan, made from the keys typed so far, until
    the program ends; at every prompt the terminal must show what the same
    keys give in memory (with `hold` false, for a terminal whose size was
    changed, nothing is compared). Returns how many questions were asked."""
    plan = (user or ScriptedUser()).plan(program.keys, program.width, program.height)
    answers = iter(plan.answers)
    asked = 0
    while program.wait_for_input():
        asked += 1
        if asked > limit:
            raise AssertionError("more than %d questions" % limit)
        shown = (program.rows(), program.cursor())
        memory = MemoryScreen(program.keys, program.width, program.height) if hold else None
        if hold and shown != (memory.rows, memory.cursor):
            raise AssertionError("prompt %d shows %r, memory %r" % (
                asked, shown, (memory.rows, memory.cursor)))
        kind, keys = next(answers, (None, None))
        if keys is None:
            raise AssertionError("the plan has no answer to prompt %d: %r" % (asked, shown[0]))
        program.send(keys[:-1] + enter)
    left = list(answers)
    if left:
        raise AssertionError("the program ended with %d answers of the plan left" % len(left))
    return asked


# ---------------------------------------------------------------------------
# The program in the window of a private tmux or GNU screen session
# ---------------------------------------------------------------------------

def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def poll_until(condition, timeout, what):
    """Waits until `condition()` gives something true and returns it."""
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.005)


class WindowSession:
    """The program in the one window of a private session of a terminal
    emulator that runs without a display (tmux, GNU screen), of an exact size
    and with no user configuration. A small shell around the program notes
    its own process, waits until the window has its final size, notes the
    terminal's modes before and after and the program's exit status, then
    sleeps, so that the window keeps the program's last screen untouched.

    Each session has a folder of its own for its script, its notes and the
    emulator's socket, so that sessions never meet, not even one test's and
    the next one's while the first emulator is still going away. Leaving the
    `with` block fails a test that passed when a process of the session
    outlived it.

    A kind of session provides _start(script), _quit(), snapshot() and send();
    `term` is the TERM the program gets, None for the one the window sets."""

    # The sleep at the end of the script keeps a window no longer than a test may run.
    LINGER_SECONDS = 120

    def __init__(self, width, height, term):
        self.width, self.height = width, height
        self.dir = tempfile.TemporaryDirectory()
        self.keys = b""
        self.server = self.shell = self.program = None
        self.sockets = None  # a folder that must be empty when the session is over
        try:
            self._start(self._write_script(term))
            self.shell = int(poll_until(lambda: self.noted("shell"), 10, "the shell"))
            self.program = int(poll_until(lambda: self.noted("program"), 10, "the program"))
            # Keys sent before the program has switched the terminal to raw
            # mode are cooked by the kernel (Enter would come as Ctrl-J).
            poll_until(lambda: self.ended() or waits_for_input(self.program), 20,
                       "the program to wait for its first key")
        except BaseException:
            self.close()
            raise

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def _write_script(self, term):
        """The shell script the window runs; the program is started by a
        second one that notes its own process and becomes the program, so that
        the process is known for sure (a child of the first shell may still be
        a finished stty)."""
        env = program_env(term or "")
        if term is None:
            del env["TERM"]
        settings = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items())
        if term is None:
            settings += ' TERM="$TERM"'
        paths = {n: shlex.quote(self.path(n))
                 for n in ("shell", "before", "program", "status", "after")}
        start = self.path("start.sh")
        with open(start, "w") as f:
            f.write("echo $$ > {program}\n"
                    "exec env -i {settings} {command}\n".format(
                        settings=settings, command=shlex.quote(PROGRAM), **paths))
        script = self.path("run.sh")
        with open(script, "w") as f:
            f.write("echo $$ > {shell}\n"
                    "while [ \"$(stty size)\" != \"{rows} {columns}\" ]; do sleep 0.01; done\n"
                    "stty -g > {before}\n"
                    "sh {start}\n"
                    "echo $? > {status}\n"
                    "stty -g > {after}.new && mv {after}.new {after}\n"
                    "exec sleep {linger}\n".format(
                        rows=self.height, columns=self.width, start=shlex.quote(start),
                        linger=self.LINGER_SECONDS, **paths))
        return script

    def noted(self, name):
        """What the shell noted under `name`, or None while it is not written."""
        try:
            with open(self.path(name)) as f:
                text = f.read()
        except OSError:
            return None
        return text.strip() if text.endswith("\n") else None

    def ended(self):
        return self.noted("after") is not None

    def settled(self, expected=None, timeout=5):
        """What the window shows (a snapshot) once it shows `expected`, or,
        with nothing expected, once it stops changing; what it shows at last
        when the time runs out."""
        end = time.monotonic() + timeout
        previous = None
        while True:
            now = self.snapshot()
            if now is not None and now == (previous if expected is None else expected):
                return now
            if time.monotonic() > end:
                return now
            previous = now
            time.sleep(0.02)

    def wait_exit(self, timeout=20):
        poll_until(self.ended, timeout, "the program's end")
        self.settled()

    def close(self):
        """Ends the session; returns the processes and sockets that outlived it."""
        if self.program and alive(self.program):
            # Ended before the session, so that the shell reaps it.
            os.kill(self.program, signal.SIGHUP)
            try:
                poll_until(self.ended, 5, "the program's end")
            except AssertionError:
                pass
        self._quit()
        pids = [p for p in (self.server, self.shell, self.program) if p]
        try:
            poll_until(lambda: not any(alive(p) for p in pids), 5,
                       "the session's processes to end")
        except AssertionError:
            pass
        left = [p for p in pids if alive(p)]
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        sockets = os.listdir(self.sockets) if self.sockets and os.path.isdir(self.sockets) else []
        self.dir.cleanup()
        return left, sockets

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        left, sockets = self.close()
        if exc_type is None and (left or sockets):
            raise AssertionError("left behind: processes %s, sockets %s" % (left, sockets))


def run_tool(command, env=None, timeout=10):
    """Runs a command of an emulator's client; fails with what it said when
    it does not succeed."""
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("%s exited with %d: %s" % (
            " ".join(command), done.returncode, done.stderr.decode("utf-8", "replace").strip()))
    return done.stdout.decode("utf-8")


class TmuxProgram(WindowSession):
    """The program in the pane of a private tmux server with the status line
    off; the server's socket lies in the session's folder."""

    def __init__(self, width=80, height=25):
        require("tmux")
        super().__init__(width, height, "tmux-256color")

    def _start(self, script):
        self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                  "sh %s" % shlex.quote(script))
        self.server = int(self.display("#{pid}"))
        # The pane has the whole size once the status line is off; the script
        # waits for that before it starts the program.
        self.tmux("set", "-g", "status", "off")

    def _quit(self):
        # Also when the start failed half-way: a server may be running.
        subprocess.run(["tmux", "-S", self.path("socket"), "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def tmux(self, *args):
        return run_tool(["tmux", "-S", self.path("socket"), "-f", "/dev/null"] + list(args))

    def display(self, fmt):
        return self.tmux("display", "-p", fmt).strip()

    def rows(self):
        lines = self.tmux("capture-pane", "-p").split("\n")
        return [line.rstrip() for line in lines[:-1]]

    def cursor(self):
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return (int(y) + 1, int(x) + 1)

    def cursor_shown(self):
        return self.display("#{cursor_flag}") == "1"

    def snapshot(self):
        return (self.rows(), self.cursor(), self.cursor_shown())

    def wait_for_input(self, timeout=20):
        """Waits until the line editor waits for a key with its cursor shown
        and the pane has stopped changing; False when the program ended
        instead."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.ended():
                return False
            if waits_for_input(self.program):
                _, _, shown = self.settled()
                if shown and waits_for_input(self.program):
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


def kept_by_hardcopy(row):
    """A row as GNU screen's hardcopy writes it: one byte per cell, the low
    eight bits of the cell's code point (so 'ı' comes out as '1' and 'ş' as
    '_'), read back here as Latin-1; trailing blanks dropped."""
    return "".join(chr(ord(c) & 0xFF) for c in row).rstrip(" ")


def stuff_argument(data):
    """Bytes as an argument of GNU screen's stuff command, which takes ^X for
    a control key, a backslash for an escape and $NAME for a variable: letters
    and digits as they are, every other byte as a three-digit octal escape."""
    return "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "\\%03o" % b
                   for b in data)


class ScreenSession(WindowSession):
    """The program in the one window of a private, detached GNU screen
    session, its sockets in the session's folder; the program gets the TERM
    screen sets.

    A session started detached gets an 80x24 window, and screen resizes
    windows only for a display: a display of the session's size is attached
    while the shell waits for that size, and detached once the shell has
    seen it."""

    def __init__(self, width=80, height=25):
        require("screen")
        super().__init__(width, height, None)

    def _start(self, script):
        self.sockets = self.path("sockets")
        os.mkdir(self.sockets, 0o700)
        self.name = "tk%d" % os.getpid()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SCREENDIR": self.sockets}
        # -D -m: detached, and the server stays this process's child.
        self.process = subprocess.Popen(
            ["screen", "-c", "/dev/null", "-S", self.name, "-D", "-m", "-h", "0", "-U",
             "-ln", "sh", script], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.server = self.process.pid
        poll_until(self.info, 10, "the session")
        # The window's process sets its terminal to the window's first size
        # as it starts; a display attached before that would see its size
        # overwritten. The shell's first note comes after.
        poll_until(lambda: self.noted("shell"), 10, "the shell")
        self._size_window()

    def _size_window(self):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", self.height, self.width, 0, 0))
        client = subprocess.Popen(["screen", "-c", "/dev/null", "-r", self.name],
                                  env=dict(self.env, TERM="vt100"), stdin=slave, stdout=slave,
                                  stderr=slave, start_new_session=True)
        try:
            def sized():
                while select.select([master], [], [], 0)[0]:
                    os.read(master, 65536)  # what the display would show
                # Done when the shell has seen the size on its terminal.
                return self.noted("before") is not None
            poll_until(sized, 10, "the window's terminal to take the display's size")
            self.command("-X", "detach")
            client.wait(10)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            os.close(master)
            os.close(slave)

    def _quit(self):
        if self.server is not None and self.process.poll() is None:
            self.command("-X", "quit")
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def command(self, *args, timeout=10):
        return subprocess.run(["screen", "-S", self.name] + list(args), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)

    def info(self):
        """(cursor (row, column), 1-based, the window's (width, height)), or
        None while the session does not answer. Now and then a query gets no
        answer at all when many sessions run at once; it is given up after a
        while, and the caller asks again."""
        try:
            answer = self.command("-Q", "info", timeout=2).stdout
        except subprocess.TimeoutExpired:
            return None
        found = re.search(rb"\((\d+),(\d+)\)/\((\d+),(\d+)\)", answer)
        if not found:
            return None
        x, y, w, h = (int(n) for n in found.groups())
        return (y, x), (w, h)

    def send(self, data):
        self.keys += data
        self.command("-X", "stuff", stuff_argument(data)).check_returncode()

    def snapshot(self):
        """(rows as hardcopy keeps them, cursor), or None while incomplete."""
        path = self.path("hardcopy")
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
        rows = [row.rstrip(" ") for row in text.split("\n")[:-1]] + [""] * self.height
        return rows[:self.height], info[0]

    def shown(self, expected, timeout=10):
        """Waits until the window shows `expected` (rows, cursor); returns
        what it shows at last."""
        return self.settled(expected, timeout)

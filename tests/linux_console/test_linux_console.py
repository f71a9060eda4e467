"""The program on a real kernel's Linux console.

Debian's own kernel (the version linux-image-amd64 depends on, fetched once
with apt-get download and unpacked into the cache folder) boots in QEMU under
TCG with a small initramfs: busybox, the program built by the test build with
the libraries it needs, libfaketime for the frozen time of day, and kbd's
tools with a Turkish Q keymap and a console font that has the Turkish
letters. The VGA text console is exactly 80x25. Keys are pressed through
QEMU's monitor (QMP send-key), so they go through the emulated keyboard
controller, the kernel's keyboard driver and the keymap, as real key presses
do. A shell in the guest takes the test's commands on a second serial port
and sends back the screen and the cursor read from /dev/vcsu1 and
/dev/vcsa1.

First every key the test uses is pressed once with the console in raw mode,
and the bytes it sent are held against the table below. Then three
conversations run on tty1 with TERM=linux: an honest one, an angry one and a
break, typed with every key the console can send. At every prompt the screen
and the cursor must be what the same bytes give in memory (decoded as the
Linux console's), and each planned answer must stand on its line as the key
table says it should. After each conversation the tty's modes equal those
before, a typed line echoes, and a line feed on the last row scrolls the
whole screen.

  python3 test_linux_console.py PROGRAM CONSOLE_MEMORY_SCREEN_TOOL CACHE_DIR [unittest options]
"""

import base64
import glob
import gzip
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import ScriptedUser

WIDTH, HEIGHT = 80, 25
HOLD_MS = 15  # how long a key is held down
PROGRAM = MEMORY_TOOL = CACHE = None

# The tools the test needs, each with the Debian package that brings it.
TOOLS = {
    "qemu-system-x86_64": "qemu-system-x86",
    "busybox": "busybox-static",
    "loadkeys": "kbd",
    "setfont": "kbd",
    "kbd_mode": "kbd",
    "apt-get": "apt",
    "dpkg-deb": "dpkg",
}
KEYMAP = "/usr/share/keymaps/i386/qwerty/trqu.kmap.gz"  # console-data
FONT = "/usr/share/consolefonts/Lat15-VGA16.psf.gz"  # console-setup-linux
KERNEL_PACKAGE = "linux-image-amd64"

# ---------------------------------------------------------------------------
# The keys: QEMU key codes, and the bytes the console sends for them
# ---------------------------------------------------------------------------

# The Turkish Q keymap: where the letters of the test are. Other letters and
# the digits stand where their key codes say; capitals take Shift.
LETTER_KEYS = {"i": "apostrophe", "ı": "i", "ğ": "bracket_left", "ü": "bracket_right",
               "ş": "semicolon", "ö": "comma", "ç": "dot", " ": "spc"}
CAPITALS = {"İ": "i", "I": "ı"}

# Named keys: the keys pressed together, and what the console sent for them.
NAMED_KEYS = {
    "Enter": (["ret"], b"\r"), "Backspace": (["backspace"], b"\x08"), "Tab": (["tab"], b"\t"),
    "Esc": (["esc"], b"\x1b"), "Del": (["delete"], b"\x1b[3~"), "Ins": (["insert"], b"\x1b[2~"),
    "Home": (["home"], b"\x1b[1~"), "End": (["end"], b"\x1b[4~"),
    "Left": (["left"], b"\x1b[D"), "Right": (["right"], b"\x1b[C"),
    "Up": (["up"], b"\x1b[A"), "Down": (["down"], b"\x1b[B"),
    "PgUp": (["pgup"], b"\x1b[5~"), "PgDn": (["pgdn"], b"\x1b[6~"),
    "F1": (["f1"], b"\x1b[[A"), "F2": (["f2"], b"\x1b[[B"), "F3": (["f3"], b"\x1b[[C"),
    "F4": (["f4"], b"\x1b[[D"), "F5": (["f5"], b"\x1b[[E"), "F6": (["f6"], b"\x1b[17~"),
    "F7": (["f7"], b"\x1b[18~"), "F8": (["f8"], b"\x1b[19~"), "F9": (["f9"], b"\x1b[20~"),
    "F10": (["f10"], b"\x1b[21~"), "F11": (["f11"], b"\x1b[23~"), "F12": (["f12"], b"\x1b[24~"),
    "Pause": (["pause"], b"\x1b[P"), "Ctrl-Pause": (["ctrl", "pause"], b"\x1b[P"),
    # The console has no Ctrl forms of these: the arrows send the plain
    # arrows, the others nothing at all.
    "Ctrl-Left": (["ctrl", "left"], b"\x1b[D"), "Ctrl-Right": (["ctrl", "right"], b"\x1b[C"),
    "Ctrl-End": (["ctrl", "end"], b""), "Ctrl-Home": (["ctrl", "home"], b""),
    "Ctrl-PgDn": (["ctrl", "pgdn"], b""),
    "Shift-Tab": (["shift", "tab"], b"\x1b[Z"), "Alt-a": (["alt", "a"], b"\x1ba"),
    "Ctrl-B": (["ctrl", "b"], b"\x02"), "Ctrl-C": (["ctrl", "c"], b"\x03"),
    "Ctrl-E": (["ctrl", "e"], b"\x05"), "Ctrl-F": (["ctrl", "f"], b"\x06"),
    "Ctrl-G": (["ctrl", "g"], b"\x07"), "Ctrl-K": (["ctrl", "k"], b"\x0b"),
    "Ctrl-N": (["ctrl", "n"], b"\x0e"), "Ctrl-R": (["ctrl", "r"], b"\x12"),
}


def character_key(c):
    """The keys pressed for a character on the Turkish Q keymap."""
    if c in CAPITALS:
        return ["shift", LETTER_KEYS.get(CAPITALS[c], CAPITALS[c])]
    if c in LETTER_KEYS:
        return [LETTER_KEYS[c]]
    if c.isupper():
        return ["shift", LETTER_KEYS.get(c.lower(), c.lower())]
    if re.fullmatch(r"[a-z0-9]", c):
        return [c]
    raise ValueError("no key for %r" % c)


def strokes(plan):
    """A plan of literal text and <named keys> as (name, keys, bytes)."""
    out = []
    for part in re.split(r"(<[^>]+>)", plan):
        if part.startswith("<"):
            keys, sent = NAMED_KEYS[part[1:-1]]
            out.append((part[1:-1], keys, sent))
        else:
            out += [(c, character_key(c), c.encode("utf-8")) for c in part]
    return out


# How answers are typed, and the line each leaves before its Enter.
NAME = "Mehmet çğıİöşüÇĞÖŞÜ"
PLANS = {
    # Mehmxet, three Left, Del: Mehmet; Pause, ignored, leaves the e. Ins at
    # the start inserts Ş, Ctrl-F goes to the end, x is added, Ctrl-B goes
    # back onto it, Ctrl-E deletes it; Ctrl-B to the word, Backspace there
    # deletes the Ş.
    ("honest", "name", 1): ("Mehmxet<Left><Left><Left><Del><Pause><Ctrl-Pause><End> çğıİöşüÇĞÖŞÜ"
                            "<Home><Ins>Ş<Ctrl-F>x<Ctrl-B><Ctrl-E><Ctrl-B><Backspace>", NAME),
    # Beeping and ignored keys between the digits; Esc clears the line.
    ("honest", "number", 1): ("9<Up><F1>9<Esc>2<PgUp><Down><F5><Ctrl-Home><Ctrl-G>5<PgDn>"
                              "<Ctrl-End><Ctrl-PgDn>", "25"),
    # Ins at the start: the 2 goes in before the 5; the other function keys.
    ("honest", "number", 2): ("5<Home><Ins>2<F2><F3><F4><F6><F7><F8><F9><F10><F11><F12>", "25"),
    # Insert mode by Ctrl-R; x inserted and taken back; Alt-a beeps; the Ctrl
    # arrows are the plain arrows here.
    ("honest", "number", 3): ("25<Ctrl-R>x<Backspace><Alt-a><Ctrl-Left><Ctrl-Right><Shift-Tab>",
                              "25"),
    # Tab, then the Ctrl forms of Home and End, the word moves and Ctrl-E.
    ("honest", "yes", 1): ("h<Tab><Ctrl-K>e<Ctrl-N><Ctrl-B><Ctrl-F><Ctrl-B><Right><Ctrl-E>", "e"),
    # Pause at the start changes nothing, Del deletes the a; Ins inserts the
    # A; Right switches insert mode off and Backspace deletes the Y; Ins
    # again, and the y goes in before the ş.
    ("angry", "name", 1): ("aYşe<Home><Pause><Del><Ins>A<Right><Backspace><Ins>y<End>", "Ayşe"),
    ("angry", "number", 1): ("30<Left><Pause>", "30"),
    # Pause between two Left and İ: the İ takes the place of the l.
    ("break", "name", 1): ("Ali<Left><Left><Pause>İ", "Aİi"),
}
# A break: the Ctrl-C typed after this answer's keys, in place of Enter.
BREAK_AFTER = ("break", "number", 1)
PLANS[BREAK_AFTER] = ("12<F12>", "12")

# Every named key, and every character the plans and the answers type,
# pressed once each at the start to see what the console sends.
PROBED = sorted(NAMED_KEYS) + sorted(
    {name for keys, _ in PLANS.values() for name, _, _ in strokes(keys) if name not in NAMED_KEYS}
    | set("0123456789 dehtmy"))


# ---------------------------------------------------------------------------
# The kernel and the initramfs
# ---------------------------------------------------------------------------

def missing_tools():
    problems = []
    for tool, package in TOOLS.items():
        if shutil.which(tool) is None:
            problems.append("%s is not installed; this test needs the Debian package %s"
                            " (sudo apt-get install %s)" % (tool, package, package))
    for path, package in ((KEYMAP, "console-data"), (FONT, "console-setup-linux")):
        if not os.path.exists(path):
            problems.append("%s is missing; this test needs the Debian package %s"
                            " (sudo apt-get install %s)" % (path, package, package))
    if harness.missing_tool("faketime"):
        problems.append(harness.missing_tool("faketime"))
    return problems


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, timeout=300,
                          **kwargs).stdout.decode()


def fetch_kernel(cache):
    """The kernel's vmlinuz and its version: Debian's kernel package of the
    version linux-image-amd64 depends on, downloaded once and unpacked into
    the cache."""
    depends = run(["apt-cache", "depends", KERNEL_PACKAGE])
    found = re.search(r"Depends: (linux-image-\S+)", depends)
    if not found:
        raise AssertionError("apt knows no %s: run apt-get update first" % KERNEL_PACKAGE)
    package = found.group(1)
    root = os.path.join(cache, package)
    kernels = glob.glob(os.path.join(root, "boot", "vmlinuz-*"))
    if not kernels:
        os.makedirs(cache, exist_ok=True)
        for old in glob.glob(os.path.join(cache, "*.deb")):
            os.remove(old)
        # apt-get download needs only apt's package lists, not root.
        subprocess.run(["apt-get", "download", "-q", package], cwd=cache, check=True,
                       stdout=subprocess.DEVNULL, timeout=600)
        deb = glob.glob(os.path.join(cache, package + "_*.deb"))[0]
        # Only the kernel image is unpacked; its modules are not needed.
        os.makedirs(root + ".part", exist_ok=True)
        unpack = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", root + ".part", "--wildcards", "./boot/vmlinuz-*"],
                       stdin=unpack.stdout, check=True, timeout=300)
        unpack.stdout.close()
        if unpack.wait() != 0:
            raise AssertionError("dpkg-deb could not read " + deb)
        os.rename(root + ".part", root)
        with open(os.path.join(root, "version"), "w") as f:
            f.write(run(["dpkg-deb", "-f", deb, "Version"]).strip())
        os.remove(deb)
        kernels = glob.glob(os.path.join(root, "boot", "vmlinuz-*"))
    with open(os.path.join(root, "version")) as f:
        version = f.read().strip()
    return kernels[0], "%s %s" % (package, version)


def libraries(path):
    """The shared libraries `path` loads, with the dynamic loader; none for
    a static program (which ldd reports as an error)."""
    out = subprocess.run(["ldd", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60).stdout.decode()
    return re.findall(r"(?:=> )?(/\S+) \(0x", out)


class Cpio:
    """An initramfs in the cpio "newc" format, uncompressed."""

    def __init__(self):
        self.data = bytearray()
        self.inode = 1
        self.dirs = set()

    def _entry(self, name, mode, body=b"", rdev=(0, 0)):
        name = name.lstrip("/").encode() + b"\0"
        fields = [self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1], len(name), 0]
        self.inode += 1
        self.data += b"070701" + b"".join(b"%08X" % f for f in fields) + name
        self.data += b"\0" * (-len(self.data) % 4) + body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, path):
        parts = path.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            d = "/".join(parts[:i])
            if d not in self.dirs:
                self.dirs.add(d)
                self._entry(d, 0o040755)

    def file(self, path, body, mode=0o755):
        self.directory(os.path.dirname(path))
        self._entry(path, 0o100000 | mode, body)

    def copy(self, path, source=None):
        with open(source or path, "rb") as f:
            self.file(path, f.read())

    def device(self, path, major, minor):
        self.directory(os.path.dirname(path))
        self._entry(path, 0o020600, rdev=(major, minor))

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


FAKETIME = "2026-12-22 12:34:56"

# PID 1: the console's keymap, font and UTF-8 mode; tty1 held open by a
# sleeper for the whole run (when its last holder closes it, the kernel resets
# its modes); then the command shell on the second serial port, which stays
# open from here on (input that arrives while no one holds it is lost). The
# emulated port is as fast as its baud rate, so the screen goes over it
# compressed.
INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
loadkeys -u -C /dev/tty1 /share/trqu.kmap >/dev/null 2>&1
setfont -C /dev/tty1 /share/font.psf
kbd_mode -u -C /dev/tty1
printf '\033%%G' >/dev/tty1
sleep 2147483647 </dev/tty1 &
exec </dev/ttyS1 >/dev/ttyS1 2>&1
stty 115200 raw -echo
echo ready
exec sh /control
"""

# The command shell: each line is run, its output ended by "@@status".
CONTROL = r"""
look() {
  if [ -e /run/status ]; then
    echo "ended $(cat /run/status)"
  else
    pid=$(pidof tilkicano)
    if [ -n "$pid" ] && grep -q poll /proc/$pid/wchan 2>/dev/null &&
       [ "$(cut -d' ' -f3 /proc/$pid/stat)" = S ]; then echo waits; else echo busy; fi
  fi
  dd if=/dev/vcsa1 bs=4 count=1 2>/dev/null | base64 -w0; echo
  gzip -c </dev/vcsu1 | base64 -w0; echo
}
raw() { stty -g </dev/tty1 >/run/modes-cooked; stty -F /dev/tty1 raw -echo min 0 time 1; }
grab() { dd if=/dev/tty1 bs=4096 count=1 2>/dev/null | base64 -w0; echo; }
cooked() { stty -F /dev/tty1 "$(cat /run/modes-cooked)"; }
modes() { stty -g </dev/tty1; }
stop() {  # a program left by a failed test
  kill $(pidof tilkicano) 2>/dev/null
  while pidof tilkicano >/dev/null; do sleep 0.05; done
}
start() {
  rm -f /run/status /run/err
  printf '\033[H\033[2J' >/dev/tty1
  (TERM=linux TZ=UTC LD_PRELOAD=/lib/libfaketime.so.1 FAKETIME='%s' \
   FAKETIME_DONT_FAKE_MONOTONIC=1 /bin/tilkicano </dev/tty1 >/dev/tty1 2>/run/err
   echo $? >/run/status) >/dev/null 2>&1 &
}
while IFS= read -r line; do
  eval "$line"
  printf '\n@@%%s\n' "$?"
done
""" % FAKETIME


def initramfs(path):
    cpio = Cpio()
    for d in ("proc", "sys", "run", "dev"):
        cpio.directory(d)
    cpio.device("/dev/console", 5, 1)
    cpio.file("/init", INIT.encode())
    cpio.file("/control", CONTROL.encode(), 0o644)
    cpio.copy("/bin/busybox", shutil.which("busybox"))
    cpio.copy("/bin/tilkicano", PROGRAM)
    for tool in ("loadkeys", "setfont", "kbd_mode"):
        cpio.copy("/bin/" + tool, shutil.which(tool))
    faketime = harness.faketime_library()
    cpio.copy("/lib/libfaketime.so.1", faketime)
    needed = set()
    for binary in [PROGRAM, faketime] + [shutil.which(t) for t in
                                         ("busybox", "loadkeys", "setfont", "kbd_mode")]:
        needed.update(libraries(binary))
    for library in sorted(needed):
        cpio.copy(library, os.path.realpath(library))
    cpio.file("/share/trqu.kmap", run(["zcat", KEYMAP]).encode(), 0o644)
    cpio.file("/share/font.psf", subprocess.run(["zcat", FONT], check=True,
                                                stdout=subprocess.PIPE).stdout, 0o644)
    with open(path, "wb") as f:
        f.write(cpio.finish())


# ---------------------------------------------------------------------------
# The machine
# ---------------------------------------------------------------------------

class Machine:
    """The kernel in QEMU: the command shell on a serial port, keys through
    QMP. Its sockets and the kernel's own serial log go in `work`."""

    def __init__(self, kernel, initrd, work):
        self.work = work
        self.sockets = {n: os.path.join(work, n + ".sock") for n in ("control", "qmp")}
        for s in self.sockets.values():
            if os.path.exists(s):
                os.remove(s)
        self.log = os.path.join(work, "kernel.log")
        self.process = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "tcg", "-m", "512", "-nodefaults", "-vga", "std",
             "-display", "none", "-no-reboot", "-kernel", kernel, "-initrd", initrd,
             "-append", "console=ttyS0 loglevel=1 consoleblank=0 nomodeset quiet rdinit=/init"
             " panic=-1",
             "-serial", "file:" + self.log,
             "-serial", "unix:%s,server=on,wait=off" % self.sockets["control"],
             "-qmp", "unix:%s,server=on,wait=off" % self.sockets["qmp"]],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            self.control = self._connect("control")
            self.qmp = self._connect("qmp")
            self.qmp_buffer = b""
            self._qmp_reply()  # the greeting
            self._qmp("qmp_capabilities")
            self.buffer = b""
            self._read_until(b"ready\n", 120, "the guest to boot")
        except BaseException:
            self.close()
            raise

    def _connect(self, name):
        end = time.monotonic() + 30
        while True:
            if self.process.poll() is not None:
                raise AssertionError("QEMU ended: " + self.process.stderr.read().decode())
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.sockets[name])
                return s
            except OSError:
                s.close()
                if time.monotonic() > end:
                    raise AssertionError("QEMU's %s socket did not open" % name)
                time.sleep(0.05)

    def _read_until(self, pattern, timeout, what):
        end = time.monotonic() + timeout
        while True:
            found = re.search(pattern, self.buffer)
            if found:
                self.buffer = self.buffer[found.end():]
                return found
            left = end - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise AssertionError("timed out waiting for %s; the kernel's log ends: %r"
                                     % (what, self.kernel_log()[-500:]))
            if select.select([self.control], [], [], left)[0]:
                chunk = self.control.recv(65536)
                if not chunk:
                    raise AssertionError("the guest's serial port closed")
                self.buffer += chunk

    def kernel_log(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def sh(self, command, timeout=30):
        """Runs a command line in the guest; its output, or an error when it
        failed."""
        self.control.sendall(command.encode() + b"\n")
        found = self._read_until(rb"(?s)(.*?)\n@@(\d+)\n", timeout, "the guest's " + command)
        if found.group(2) != b"0":
            raise AssertionError("in the guest, %r ended with %s: %r"
                                 % (command, found.group(2).decode(), found.group(1)))
        return found.group(1)

    def _qmp_reply(self):
        while True:
            while b"\n" not in self.qmp_buffer:
                if not select.select([self.qmp], [], [], 30)[0]:
                    raise AssertionError("QMP did not answer")
                chunk = self.qmp.recv(65536)
                if not chunk:
                    raise AssertionError("QMP closed")
                self.qmp_buffer += chunk
            line, self.qmp_buffer = self.qmp_buffer.split(b"\n", 1)
            reply = json.loads(line)
            if "event" not in reply:
                if "error" in reply:
                    raise AssertionError("QMP: %r" % reply["error"])
                return reply

    def _qmp(self, command, **arguments):
        self.qmp.sendall(json.dumps({"execute": command, "arguments": arguments}).encode())
        return self._qmp_reply()

    def press(self, keys):
        """Presses the keys together and lets them go. QEMU queues what it
        plays with delays and drops events beyond a few dozen queued, so each
        press waits until the one before has been let go."""
        self._qmp("send-key", keys=[{"type": "qcode", "data": k} for k in keys],
                  **{"hold-time": HOLD_MS})
        time.sleep(HOLD_MS * 2 / 1000)

    def look(self):
        """(state, rows, cursor): "waits" for a key, "busy", or "ended N";
        the rows and the 1-based cursor read from the console."""
        state, attributes, cells = self.sh("look").split(b"\n")[:3]
        rows, columns, x, y = base64.b64decode(attributes)
        assert (rows, columns) == (HEIGHT, WIDTH), "the console is %dx%d" % (columns, rows)
        cells = gzip.decompress(base64.b64decode(cells))
        text = [chr(int.from_bytes(cells[i:i + 4], "little")) for i in range(0, len(cells), 4)]
        screen = ["".join(text[r * WIDTH:(r + 1) * WIDTH]).rstrip() for r in range(HEIGHT)]
        return state.decode(), screen, (y + 1, x + 1)

    def close(self):
        for s in ("control", "qmp"):
            if hasattr(self, s):
                getattr(self, s).close()
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()


# ---------------------------------------------------------------------------
# The same keys in memory
# ---------------------------------------------------------------------------

class Memory:
    """The screen the keys typed so far give in memory; each burst is
    followed by silence (a burst ends after an Esc)."""

    def __init__(self, bursts):
        keys = "".join(b.hex() + "\n" for b in bursts if b)
        out = subprocess.run([MEMORY_TOOL, str(WIDTH), str(HEIGHT)] + harness.FROZEN_ARGS,
                             input=keys.encode(), stdout=subprocess.PIPE, check=True).stdout
        lines = out.decode("utf-8").split("\n")
        self.rows = lines[:HEIGHT]
        _, row, column = lines[HEIGHT].split()
        self.cursor = (int(row), int(column))
        self.ended_by_last_line = lines[HEIGHT + 1] == "ended last-line"


def show(rows, cursor):
    return "\n".join("%2d|%s" % (i + 1, r) for i, r in enumerate(rows)) + "\ncursor %r" % (cursor,)


class LinuxConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        problems = missing_tools()
        if problems:
            raise AssertionError("\n".join(problems))
        cls.kernel, cls.kernel_version = fetch_kernel(CACHE)
        cls.work = tempfile.mkdtemp(prefix="run-", dir=CACHE)
        initrd = os.path.join(cls.work, "initrd")
        initramfs(initrd)
        started = time.monotonic()
        cls.machine = Machine(cls.kernel, initrd, cls.work)
        print("\n%s booted in %.1f s" % (cls.kernel_version, time.monotonic() - started),
              file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "machine"):
            cls.machine.close()
        if hasattr(cls, "work"):
            shutil.rmtree(cls.work, ignore_errors=True)

    # --- the bytes of each key ----------------------------------------------

    def test_1_the_bytes_of_each_key(self):
        """Each key, then Ctrl-Z as a separator, with tty1 in raw mode: the
        bytes between the separators are what the key sends."""
        m = self.machine
        m.sh("raw")
        try:
            m.sh("grab")  # whatever was typed before
            for name in PROBED:
                keys = NAMED_KEYS[name][0] if name in NAMED_KEYS else character_key(name)
                m.press(keys)
                m.press(["ctrl", "z"])
            got = b""
            end = time.monotonic() + 60
            while got.count(b"\x1a") < len(PROBED) and time.monotonic() < end:
                got += base64.b64decode(m.sh("grab").strip())
        finally:
            m.sh("cooked")
        sent = got.split(b"\x1a")[:len(PROBED)]
        self.assertEqual(len(sent), len(PROBED), "the console sent %r" % got)
        table = dict(zip(PROBED, sent))
        print("\nwhat the console sent:", file=sys.stderr)
        for name in PROBED:
            print("  %-10s %r" % (name, table[name]), file=sys.stderr)
        expected = {n: NAMED_KEYS[n][1] if n in NAMED_KEYS else n.encode("utf-8") for n in PROBED}
        wrong = {n: table[n] for n in PROBED if table[n] != expected[n]}
        self.assertEqual(wrong, {}, "keys that sent other bytes than the test expects")

    # --- conversations ------------------------------------------------------

    def settled(self, bursts, where, timeout=20):
        """Waits until the program waits for a key or has ended, with the
        screen and cursor of the same bytes in memory; returns the state and
        the memory screen."""
        memory = Memory(bursts)
        end = time.monotonic() + timeout
        while True:
            state, rows, cursor = self.machine.look()
            if state != "busy" and rows == memory.rows and cursor == memory.cursor:
                return state, memory
            if time.monotonic() > end:
                self.fail("%s: the console shows\n%s\nbut in memory the same keys give\n%s\n"
                          "(the program %s; the last keys: %r)"
                          % (where, show(rows, cursor), show(memory.rows, memory.cursor), state,
                             b"".join(bursts)[-60:]))
            time.sleep(0.05)

    def type(self, bursts, plan, where):
        """Presses the keys of a plan; after an Esc, waits until the program
        has taken it alone (the silence after it decides)."""
        for name, keys, sent in strokes(plan):
            self.machine.press(keys)
            bursts[-1] += sent
            if name == "Esc":
                bursts.append(b"")
                self.settled(bursts, where + ", after Esc")

    def converse(self, kind, user):
        m = self.machine
        started = time.monotonic()
        m.sh("stop")
        before = m.sh("modes")
        m.sh("start")
        bursts = [b""]
        # The lines answered so far, the edited ones as the line they leave;
        # where that is not the planned answer, the rest is planned anew.
        answered = b""
        planned, next_answer = user.plan(answered, WIDTH, HEIGHT).answers, 0
        seen = {}
        prompts = 0
        used = set()
        while True:
            prompts += 1
            where = "%s conversation, prompt %d" % (kind, prompts)
            self.assertLess(prompts, 200)
            state, memory = self.settled(bursts, where)
            if state.startswith("ended"):
                break
            # The user's next answer, from the plan made in memory.
            self.assertLess(next_answer, len(planned), "%s: the plan has no answer" % where)
            _, keys = planned[next_answer]
            next_answer += 1
            reply = keys[:-1].decode("utf-8")
            what = {user.name: "name", "25": "number", "e": "yes"}.get(reply, "other")
            seen[what] = seen.get(what, 0) + 1
            plan = PLANS.get((kind, what, seen[what]))
            if plan is None:
                self.type(bursts, reply + "<Enter>", where)
                answered += keys
                continue
            used.add((kind, what, seen[what]))
            keys, line = plan
            row, column = memory.cursor
            prompt = memory.rows[row - 1].ljust(WIDTH)[:column - 1]
            self.type(bursts, keys, where)
            _, memory = self.settled(bursts, where + ", its keys typed")
            self.assertEqual(memory.rows[row - 1], (prompt + line).rstrip(),
                             "%s: the keys %s leave another line" % (where, keys))
            answered += line.encode("utf-8") + b"\r"
            if line != reply:
                planned, next_answer = user.plan(answered, WIDTH, HEIGHT).answers, 0
            if (kind, what, seen[what]) == BREAK_AFTER:
                self.type(bursts, "<Ctrl-C>", where)
            else:
                self.type(bursts, "<Enter>", where)
        status = state.split()[1]
        self.assertEqual(status, "0", "the program's status; its errors: %r"
                         % m.sh("cat /run/err"))
        self.assertEqual({p for p in PLANS if p[0] == kind} - used, set(),
                         "plans the conversation never reached")
        print("%s conversation: %d prompts, %d bytes of keys, %.1f s"
              % (kind, prompts, len(b"".join(bursts)), time.monotonic() - started),
              file=sys.stderr)
        self.assertEqual(m.sh("modes"), before, "the tty's modes after the program")
        self.check_echo()
        self.check_whole_screen_scrolls()
        return memory

    def check_echo(self):
        """A line typed after the end echoes where the cursor stands and is
        read as a line."""
        m = self.machine
        _, rows, (row, column) = m.look()
        m.sh("rm -f /run/line; (head -n 1 </dev/tty1 >/run/line) >/dev/null 2>&1 &")
        time.sleep(0.2)
        for c in "tamam":
            m.press(character_key(c))
        m.press(["ret"])
        end = time.monotonic() + 10
        while m.sh("cat /run/line 2>/dev/null; true").strip() != b"tamam":
            self.assertLess(time.monotonic(), end, "the typed line was not read")
            time.sleep(0.05)
        _, after, _ = m.look()
        echoed = after[row - 2 if row == HEIGHT else row - 1]
        self.assertEqual(echoed[column - 1:column + 4], "tamam",
                         "the typed line did not echo at %r:\n%s" % ((row, column),
                                                                      show(after, (0, 0))))

    def check_whole_screen_scrolls(self):
        """A line feed on the last row moves every row up: no scroll region
        is left behind."""
        m = self.machine
        _, before, _ = m.look()
        m.sh(r"printf '\033[%d;1H\n' >/dev/tty1" % HEIGHT)
        _, after, cursor = m.look()
        self.assertEqual(after, before[1:] + [""],
                         "after a line feed on the last row:\n%s" % show(after, cursor))
        self.assertEqual(cursor, (HEIGHT, 1))

    def test_2_an_honest_conversation(self):
        memory = self.converse("honest", ScriptedUser(name=NAME))
        self.assertTrue(memory.ended_by_last_line)

    def test_3_an_angry_conversation(self):
        memory = self.converse("angry", ScriptedUser(name="Ayşe", angry=True))
        self.assertFalse(memory.ended_by_last_line)

    def test_4_a_break(self):
        memory = self.converse("break", ScriptedUser(name="Aİi"))
        self.assertIn("*Break*", "\n".join(memory.rows))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: %s PROGRAM CONSOLE_MEMORY_SCREEN_TOOL MEMORY_SCREEN_TOOL CACHE_DIR"
                 " [unittest options]" % sys.argv[0])
    PROGRAM, MEMORY_TOOL, PLAN_TOOL, CACHE = (os.path.abspath(a) for a in sys.argv[1:5])
    # The console's replay decodes as the console does; the scripted user's
    # plans come from the memory tool of the other end-to-end tests.
    harness.PROGRAM, harness.MEMORY_TOOL = PROGRAM, PLAN_TOOL
    os.makedirs(CACHE, exist_ok=True)
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)

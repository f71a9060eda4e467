"""Shared pieces of the SSH door's tests.

Each test starts a door of its own with platform/door/run_door.sh: Debian's sshd on a
free loopback port (or inside network namespaces the test made), the test
build's program in the chroot under libfaketime, frozen at the end-to-end
tests' time. Clients are real OpenSSH clients in pseudo-terminals, their
screen kept by pyte as in the end-to-end tests; paramiko only where a client
must send what ssh will not. The program's own process on the server side is
found under the door's sshd, so that a test knows when it waits for a key.

A test script is run as root:

  /usr/bin/python3 SCRIPT PROGRAM MEMORY_SCREEN_TOOL DOOR_SHELL [unittest options]
"""

import importlib
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import PtyProgram

RUN_DOOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "door",
                        "run_door.sh")
DOOR_SHELL = None


def main():
    global DOOR_SHELL
    if len(sys.argv) < 4:
        sys.exit("usage: %s PROGRAM MEMORY_SCREEN_TOOL DOOR_SHELL [unittest options]" % sys.argv[0])
    harness.PROGRAM, harness.MEMORY_TOOL, DOOR_SHELL = (os.path.abspath(a) for a in sys.argv[1:4])
    problems = []
    if os.geteuid() != 0:
        problems.append("the door's tests run as root: they start an sshd and add the account play")
    for path, package in [("/usr/sbin/sshd", "openssh-server"), ("/usr/bin/ssh", "openssh-client"),
                          ("/usr/bin/scp", "openssh-client"), ("/usr/bin/sftp", "openssh-client"),
                          ("/usr/sbin/ip", "iproute2"), ("/usr/bin/unshare", "util-linux")]:
        if not os.path.exists(path):
            problems.append("%s is missing: sudo apt-get install %s" % (path, package))
    try:
        importlib.import_module("paramiko")
    except ImportError:
        problems.append("paramiko is missing: sudo apt-get install python3-paramiko")
    problems += [p for p in map(harness.missing_tool, ("pyte", "faketime")) if p]
    if problems:
        sys.exit("FAIL: " + "\nFAIL: ".join(problems))
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def descendants(pid):
    found = []
    for child in children(pid):
        found.append(child)
        found += descendants(child)
    return found


def percentile(values, p):
    """The value at `p` percent of the sorted values (the nearest rank), NaN
    for none."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        entries = f.read().split(b"\0")
    return dict(e.decode("utf-8", "replace").split("=", 1) for e in entries if b"=" in e)


def limits_of(pid):
    """{name: (soft, hard)} from /proc/PID/limits."""
    found = {}
    with open("/proc/%d/limits" % pid) as f:
        for line in f.readlines()[1:]:
            parts = re.split(r"\s{2,}", line.strip())
            found[parts[0]] = (parts[1], parts[2])
    return found


class Door:
    """A door of its own: run_door.sh in the foreground, its sshd's log kept.
    `netns` runs it inside a network namespace, `wrapper` under a command
    such as taskset; `preload` replaces libfaketime as the program's
    LD_PRELOAD, and `preexec_fn` runs in run_door.sh's process before it
    starts; `record` (bytes) records every conversation, for the account
    watch, into `recordings` if given (a folder the door keeps them in after
    it stops), else into the chroot's rec; `options` are more of
    run_door.sh's options."""

    def __init__(self, max_conversations=200, seconds=1800, idle="5m", listen="127.0.0.1",
                 port=None, netns=None, host_key=None, wrapper=(), preload=None,
                 preexec_fn=None, per_address=None, journal=None, record=None, sets=(),
                 options=(), recordings=None):
        self.listen = listen
        self.port = port or free_port()
        self.dir = tempfile.TemporaryDirectory()
        self.log = open(os.path.join(self.dir.name, "sshd.log"), "w+b")
        command = [RUN_DOOR, "--listen", listen, "--port", str(self.port),
                   "--program", harness.PROGRAM, "--door-shell", DOOR_SHELL,
                   "--watch-shell", os.path.join(os.path.dirname(DOOR_SHELL), "watch-shell"),
                   "--max", str(max_conversations), "--seconds", str(seconds), "--idle", idle,
                   "--set", "LD_PRELOAD=" + (preload or harness.faketime_library()),
                   "--set", "FAKETIME=" + harness.FROZEN_TIME,
                   "--set", "FAKETIME_DONT_FAKE_MONOTONIC=1", "--set", "TZ=UTC"]
        if host_key:
            command += ["--host-key", host_key]
        if per_address:
            command += ["--per-address", str(per_address)]
        if journal:
            command += ["--journal", journal]
        self.record = record
        if record:
            command += ["--record", str(record)]
        if recordings:
            command += ["--recordings", recordings]
        for entry in sets:
            command += ["--set", entry]
        command += list(options)
        command = list(wrapper) + command
        if netns:
            command = ["ip", "netns", "exec", netns] + command
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.log,
                                        stdin=subprocess.DEVNULL, preexec_fn=preexec_fn)
        self.claimed = set()
        try:
            line = self._read_line(20)
            found = re.search(r"listening on \S+ port (\d+) \(sshd (\d+), folder (\S+)\)", line)
            if not found:
                raise AssertionError("run_door.sh said %r; its log: %s" % (line, self.log_text()))
            self.sshd = int(found.group(2))
            self.folder = found.group(3)
            self.chroot = os.path.join(self.folder, "chroot")
            self.recordings = recordings or os.path.join(self.chroot, "rec")
            self.client_config = os.path.join(self.dir.name, "client.conf")
            with open(self.client_config, "w") as f:
                f.write("Host door\n  HostName %s\n  Port %d\n  User play\n"
                        "  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                        "  LogLevel ERROR\n  EscapeChar none\n" % (listen, self.port))
        except BaseException:
            self.stop()
            raise

    def _read_line(self, timeout):
        end = time.monotonic() + timeout
        line = b""
        while time.monotonic() < end and not line.endswith(b"\n"):
            if select.select([self.process.stdout], [], [], 0.1)[0]:
                byte = os.read(self.process.stdout.fileno(), 1)
                if not byte:
                    break
                line += byte
        return line.decode("utf-8", "replace")

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def ssh(self, *args):
        """An ssh client's command line for this door."""
        return ["/usr/bin/ssh", "-F", self.client_config] + list(args)

    def programs(self):
        """The programs of live conversations: processes under sshd that run
        the chroot's program."""
        program = os.path.join(self.chroot, "tilkicano")
        return [p for p in descendants(self.sshd)
                if same_file("/proc/%d/exe" % p, program) and harness.alive(p)]

    def processes(self):
        return [p for p in descendants(self.sshd) if harness.alive(p)]

    def stop(self, timeout=20):
        """Ends run_door.sh with SIGTERM, as its user would, and checks that
        it left nothing: no process, no folder."""
        left = []
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                left.append("run_door.sh did not end within %d s" % timeout)
        self.process.stdout.close()
        folder = getattr(self, "folder", None)
        if folder and os.path.exists(folder):
            left.append("its folder " + folder)
        if hasattr(self, "sshd") and harness.alive(self.sshd):
            left.append("sshd %d" % self.sshd)
            os.kill(self.sshd, signal.SIGKILL)
        self.log.close()
        self.dir.cleanup()
        return left

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        left = self.stop()
        if exc_type is None and left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))


class SshProgram(PtyProgram):
    """`ssh -tt door` in a pseudo-terminal of the given size, its screen kept
    by pyte; `remote` is the program's process on the door's side, once the
    conversation runs."""

    QUIET = 0.08  # no more bytes for this long: what the program wrote has come
    NOTICE_KEYS = "q: leave.\r\n".encode()  # the end of a recording door's notice

    def __init__(self, door, width=80, height=25, term="xterm-256color", options=(),
                 command=(), client_env=(), prefix=(), answer_notice=b"\r"):
        """At a door that records, `answer_notice` is the key sent at its
        notice before the program is looked for (None: none is sent)."""
        self.door = door
        self.answer_notice = answer_notice if getattr(door, "record", None) else None
        ssh = door.ssh("-tt", *options)
        # The host's name comes after the options, a command after it; the
        # last word is the harness's program.
        words = ssh + ["door"] + list(command)
        if client_env:
            words = ["env"] + list(client_env) + words
        words = list(prefix) + words  # ip netns exec NAME, say
        super().__init__(width, height, term=term, wrapper=words[:-1], program=words[-1])
        self.remote = None
        self.last_sent = time.monotonic()

    def send(self, data):
        super().send(data)
        self.last_sent = time.monotonic()

    def find_remote(self, timeout=20):
        """The program's process of this conversation: the one no other
        client of the door has claimed."""
        if self.answer_notice is not None:
            def noticed():
                self.pump(0.02)
                return self.NOTICE_KEYS in self.output
            harness.poll_until(noticed, timeout, "the recording's notice")
            # The key is the door's, not the program's: it is left out of the
            # keys that the screen is compared with in memory.
            self.send(self.answer_notice)
            self.keys = self.keys[:-len(self.answer_notice)]
            self.answer_notice = None

        def new_program():
            self.pump()
            for pid in self.door.programs():
                if pid not in self.door.claimed:
                    return pid
            return None
        self.remote = harness.poll_until(new_program, timeout, "the program behind ssh")
        self.door.claimed.add(self.remote)
        return self.remote

    def wait_for_input(self, timeout=20):
        """Waits until the program behind ssh waits for a key and everything it
        wrote has reached this terminal with the cursor shown; False when the
        client ended instead."""
        if self.remote is None:
            self.find_remote(timeout)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.005)
            if self.poll_exit() is not None:
                return False
            if harness.waits_for_input(self.remote):
                while self.pump(self.QUIET):
                    pass
                if harness.waits_for_input(self.remote) and not self.screen.cursor.hidden:
                    return True
        raise AssertionError("the program behind ssh neither waited for a key nor ended")


def run_client(command, input=b"", timeout=30, env=None):
    """A client run to its end without a terminal: (status, stdout, stderr)."""
    done = subprocess.run(command, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, env=env)
    return done.returncode, done.stdout, done.stderr


def chroot_snapshot(chroot):
    """Every path of the chroot with its owner, mode and bytes."""
    found = {}
    for top, folders, files in os.walk(chroot):
        for name in folders + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            data = b""
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    data = f.read()
            found[os.path.relpath(path, chroot)] = (info.st_uid, info.st_gid, info.st_mode, data)
    return found


def files_of_play(door):
    """Files of the account play in the door's own folders (its folder under
    /run, the chroot inside it), which are all that its sessions reach;
    another door on the machine has folders of its own."""
    done = subprocess.run(["find", door.folder, "-xdev", "-user", "play"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120)
    return done.stdout.decode().split()

"""The SSH door under load: many whole conversations at once, at real speed,
through real OpenSSH clients, every one exact.

Run as root from the source folder, after building the program with real
waits (the `default` preset) and the door shell and the memory tool (the
`test` preset):

  cmake --preset default && cmake --build --preset default
  cmake --preset test && cmake --build --preset test --target tilkicano_door_shell tilkicano_memory_screen
  /usr/bin/python3 bench/door_load.py [--conversations 200] [--bursts 100,200,300,400]
                                      [--door-cpus 0,1] [--port 22310] [--spread SECONDS]

`--conversations 20 --bursts 20` is a short try (about a minute and a half).
The whole run takes about six minutes. It is not part of CI.

What it does, in three parts:

1. Local: the program run directly in N pseudo-terminals at once (pinned to
   the door's cores), each typed by the shared scripted user: the plan the
   memory tool makes at the end-to-end tests' frozen time of day, under
   libfaketime with the monotonic clock left real, so the waits take their
   real time.
2. Door: platform/door/run_door.sh on loopback with that same program (dynamic:
   run_door copies its libraries and libfaketime into the chroot), frozen the
   same way through --set, pinned to two cores with taskset and put in a
   cpuacct control group of its own. N clients `ssh -F conf -tt door`, each
   under its own pseudo-terminal, all started at once, typed the same way.
3. Bursts: for each size, that many clients started at once, each waiting
   for its first prompt and leaving with Ctrl-C; refusals are the clients'
   exit status 255 and sshd's "past MaxStartups" lines.

Every conversation's screen (pyte) is held against the in-memory replay
(the memory tool) at every prompt, after the first letter of each answer,
and at its end, row for row with the cursor; a conversation that differs
anywhere, or does not end with status 0, fails the run.

The clients are driven by a few worker processes (forked from this one, a
selectors loop each, on the cores the door does not use). A prompt is the
screen the memory tool gives for the keys typed so far, with the cursor
shown. Key -> echo is from writing the first letter of an answer to reading
the bytes that make the screen the memory tool's screen for that letter.

Figures: connection setup (spawn of the client -> its first byte), key ->
echo over SSH against the local pty (median, p99, ratio of the p99s), PSS
per conversation at the peak (/proc/PID/smaps_rollup of every process of
the door: sshd's listener, each connection's privileged monitor and session
child, the door shell and the program), CPU per conversation (the control
group's cpuacct.usage over the part), the largest burst served without a
refusal, and what this machine would hold by memory, CPU and pseudo-terminals.

Every loop is bounded in count and time, and every process this script
starts is ended by its id.
"""

import argparse
import json
import os
import pty
import re
import select
import selectors
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "common"))
import door_harness  # noqa: E402
import harness  # noqa: E402
from door_harness import Door, descendants, percentile, same_file  # noqa: E402
from harness import MemoryScreen, ScriptedUser  # noqa: E402

import pyte  # noqa: E402  (python3-pyte; harness.missing_tool reports it first)

CPUACCT = "/sys/fs/cgroup/cpuacct"
WIDTH, HEIGHT, TERM = 80, 25, "xterm-256color"
CONVERSATION_CAP = 300  # seconds one conversation may take at most
PART_CAP = 480          # seconds one part may take at most


# libfaketime (0.9.10) freezes the time of day, but with
# FAKETIME_DONT_FAKE_MONOTONIC=1 it still rewrites the deadline of an absolute
# clock_nanosleep on the monotonic clock, which then lies in the past: every
# wait of the program returns at once and a whole conversation takes a tenth
# of a second. This preload, placed before libfaketime, hands clock_nanosleep
# straight to the kernel, so the waits take their real time while the time of
# day stays frozen.
REAL_SLEEP_SOURCE = r"""
#define _GNU_SOURCE
#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
  return syscall(SYS_clock_nanosleep, clock, flags, request, remain) == -1 ? errno : 0;
}
"""


def real_sleep_preload(folder):
    """Builds the preload in `folder`; the LD_PRELOAD value that puts it
    before libfaketime."""
    source = os.path.join(folder, "real_sleep.c")
    library = os.path.join(folder, "real_sleep.so")
    with open(source, "w") as f:
        f.write(REAL_SLEEP_SOURCE)
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", library, source], check=True)
    os.chmod(folder, 0o755)
    return library + ":" + harness.faketime_library()


def listen_overflows():
    """The kernel's count of connections dropped at a full accept queue."""
    with open("/proc/net/netstat") as f:
        lines = f.read().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            return int(dict(zip(names.split(), values.split()))["ListenOverflows"])
    return 0


# ---------------------------------------------------------------------------
# What every conversation must show, from the memory tool
# ---------------------------------------------------------------------------

class Expected:
    """The plan's answers and, for each prompt, the screen at the prompt and
    the screen after the first letter of its answer; the screen at the end."""

    def __init__(self):
        plan = ScriptedUser().plan(b"", WIDTH, HEIGHT)
        self.answers = [keys for _, keys in plan.answers]
        self.prompts, self.echoes = [], []
        typed = b""
        for keys in self.answers:
            self.prompts.append(self._screen(typed))
            self.echoes.append(self._screen(typed + keys[:1]))
            typed += keys
        self.end = self._screen(typed)
        self.broken = self._screen(b"\x03")  # Ctrl-C at the first prompt

    @staticmethod
    def _screen(keys):
        memory = MemoryScreen(keys, WIDTH, HEIGHT)
        return memory.rows, memory.cursor


def matches(screen, expected):
    rows, cursor = expected
    if screen.cursor.hidden or (screen.cursor.y + 1, screen.cursor.x + 1) != cursor:
        return False
    return [line.rstrip() for line in screen.display] == rows


# ---------------------------------------------------------------------------
# One conversation in a pseudo-terminal, driven by a worker's loop
# ---------------------------------------------------------------------------

class Conversation:
    def __init__(self, command, env, expected, burst, cpus=None, cgroup=None):
        self.expected, self.burst = expected, burst
        self.spawned = time.perf_counter()
        pid, master = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
                if cgroup:
                    with open(os.path.join(cgroup, "cgroup.procs"), "w") as f:
                        f.write(str(os.getpid()))
                if cpus:
                    os.sched_setaffinity(0, cpus)
                os.closerange(3, 65536)  # the other conversations' terminals stay out
                os.execve(command[0], command, env)
            finally:
                os._exit(127)
        self.pid, self.master = pid, master
        os.set_blocking(master, False)
        self.screen = pyte.Screen(WIDTH, HEIGHT)
        self.stream = pyte.ByteStream(self.screen)
        self.first_byte = None
        self.echoes = []
        self.step = 0            # the prompt waited for
        self.state = "prompt"    # prompt -> echo -> prompt ... -> end
        self.sent = None
        self.status = None
        self.failure = None
        self.output_tail = b""
        self.duration = None

    def fail(self, why):
        if self.failure is None:
            self.failure = why

    def on_read(self, now):
        """Reads what came; False when the terminal closed."""
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if not data:
            return False
        if self.first_byte is None:
            self.first_byte = now - self.spawned
        self.output_tail = (self.output_tail + data)[-64:]
        self.stream.feed(data)
        if self.state == "prompt" and self.step < len(self.expected.prompts):
            if matches(self.screen, self.expected.prompts[self.step]):
                if self.burst:
                    self.write(b"\x03")
                    self.state = "end"
                elif len(self.expected.answers[self.step]) == 1:
                    # Enter alone: no letter to time; the prompt that follows
                    # is waited for.
                    self.write(self.expected.answers[self.step])
                    self.step += 1
                else:
                    self.write(self.expected.answers[self.step][:1])
                    self.sent = time.perf_counter()
                    self.state = "echo"
        elif self.state == "echo" and matches(self.screen, self.expected.echoes[self.step]):
            self.echoes.append(now - self.sent)
            self.write(self.expected.answers[self.step][1:])
            self.step += 1
            self.state = "prompt"
        return True

    def write(self, data):
        try:
            os.write(self.master, data)  # a few bytes: a pty takes them at once
        except OSError as error:
            self.fail("write: %s" % error)

    def reap(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                self.duration = time.perf_counter() - self.spawned
                return
            time.sleep(0.01)
        self.kill()

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            _, self.status = os.waitpid(self.pid, 0)

    def finish(self):
        """Checks the end: status 0, the screen of the end (after the last
        answer; for a burst client, after the break), the terminal given back."""
        code = os.waitstatus_to_exitcode(self.status) if self.status is not None else None
        if self.failure is None:
            if self.burst:
                if self.step != 0 or self.state != "end":
                    self.fail("no first prompt")
                elif not matches(self.screen, self.expected.broken):
                    self.fail("the screen after the break differs from memory")
            elif self.state != "prompt" or self.step != len(self.expected.answers):
                self.fail("ended at prompt %d (%s)" % (self.step + 1, self.state))
            elif not matches(self.screen, self.expected.end):
                self.fail("the last screen differs from memory")
            elif not self.output_tail.endswith(harness.RESTORE):
                self.fail("the terminal was not given back")
            if code != 0 and self.failure is None:
                self.fail("exit status %s" % code)
        shown = [line.rstrip() for line in self.screen.display if line.strip()]
        os.close(self.master)
        return {"ok": self.failure is None, "failure": self.failure, "status": code,
                "first_byte": self.first_byte, "echoes": self.echoes, "duration": self.duration,
                "last_rows": shown[-3:]}


def worker(delays, command, env, expected, burst, cpus, cgroup, go, out):
    """Starts a conversation at each of `delays` (seconds after `go` says
    so) and drives them to their ends; writes their results as JSON to
    `out`."""
    os.read(go, 1)
    selector = selectors.DefaultSelector()
    conversations = []
    waiting = sorted(delays)
    live = len(waiting)
    start = time.monotonic()
    while live and time.monotonic() - start < CONVERSATION_CAP + (waiting[-1] if waiting else 0):
        while waiting and time.monotonic() - start >= waiting[0]:
            waiting.pop(0)
            conversation = Conversation(command, env, expected, burst, cpus, cgroup)
            conversations.append(conversation)
            selector.register(conversation.master, selectors.EVENT_READ, conversation)
        timeout = 1.0 if not waiting else max(0.0, min(1.0, waiting[0] - (time.monotonic() - start)))
        for key, _ in selector.select(timeout=timeout):
            now = time.perf_counter()
            conversation = key.data
            if not conversation.on_read(now):
                selector.unregister(conversation.master)
                conversation.reap(10)
                live -= 1
    for conversation in conversations:
        if conversation.status is None:
            conversation.fail("still running after %d s" % CONVERSATION_CAP)
            conversation.kill()
    results = [c.finish() for c in conversations]
    data = json.dumps(results).encode()
    view = memoryview(data)
    while view:
        view = view[os.write(out, view):]
    os.close(out)


def run_part(count, workers, command, env, expected, burst, cpus=None, cgroup=None,
             during=None, spread=0.0):
    """Runs `count` conversations over `workers` forked workers, all at once
    or started evenly over `spread` seconds; `during()` is called about
    every second meanwhile. Their results."""
    go_read, go_write = os.pipe()
    children = []
    for index in range(workers):
        delays = [spread * n / count for n in range(index, count, workers)]
        jobs = len(delays)
        if not jobs:
            continue
        out_read, out_write = os.pipe()
        pid = os.fork()
        if pid == 0:
            status = 1
            try:
                os.close(go_write)
                os.close(out_read)
                worker(delays, command, env, expected, burst, cpus, cgroup, go_read, out_write)
                status = 0
            finally:
                os._exit(status)
        os.close(out_write)
        children.append((pid, out_read))
    os.close(go_read)
    os.write(go_write, b"g" * len(children))
    os.close(go_write)
    buffers = {fd: bytearray() for _, fd in children}
    open_fds = set(buffers)
    start = time.monotonic()
    while open_fds and time.monotonic() - start < PART_CAP + 30 + spread:
        ready, _, _ = select.select(list(open_fds), [], [], 1.0)
        for fd in ready:
            data = os.read(fd, 1 << 20)
            if data:
                buffers[fd] += data
            else:
                open_fds.discard(fd)
        if during:
            during()
    results = []
    for pid, fd in children:
        if fd in open_fds:
            os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
        if buffers[fd]:
            results += json.loads(buffers[fd])
    if len(results) != count:
        raise SystemExit("only %d of %d conversations reported" % (len(results), count))
    return results


# ---------------------------------------------------------------------------
# The door, its processes and its control group
# ---------------------------------------------------------------------------

def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Cgroup:
    def __init__(self, name):
        self.path = os.path.join(CPUACCT, "%s.%d" % (name, os.getpid()))
        os.mkdir(self.path)

    def join(self):
        """Puts the calling process in the group."""
        with open(os.path.join(self.path, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))

    def usage(self):
        """(total, user, system) seconds of processor time so far."""
        with open(os.path.join(self.path, "cpuacct.usage")) as f:
            total = int(f.read()) / 1e9
        ticks = {}
        with open(os.path.join(self.path, "cpuacct.stat")) as f:
            for line in f:
                name, value = line.split()
                ticks[name] = int(value) / os.sysconf("SC_CLK_TCK")
        return total, ticks.get("user", 0.0), ticks.get("system", 0.0)

    def remove(self):
        for _ in range(100):
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.1)


def door_kinds(door):
    """The door's processes by kind: {kind: [pid]}."""
    program = os.path.join(door.chroot, "tilkicano")
    shell = os.path.join(door.chroot, "door")
    found = {"sshd listener": [door.sshd], "sshd monitor": [], "sshd session": [],
             "door shell": [], "program": []}
    for pid in descendants(door.sshd):
        if same_file("/proc/%d/exe" % pid, program):
            found["program"].append(pid)
        elif same_file("/proc/%d/exe" % pid, shell):
            found["door shell"].append(pid)
        else:
            try:
                uid = os.stat("/proc/%d" % pid).st_uid
            except OSError:
                continue
            found["sshd monitor" if uid == 0 else "sshd session"].append(pid)
    return found


class PeakMemory:
    """Samples the PSS of a set of processes while the most conversations
    are live; keeps the sample with the most programs (the larger total on
    a tie)."""

    def __init__(self, kinds, wanted):
        self.kinds, self.wanted = kinds, wanted
        self.best = None
        self.last = 0.0
        self.samples = 0

    def __call__(self):
        now = time.monotonic()
        if now - self.last < 2.0 or self.samples >= 6:
            return
        self.last = now
        kinds = self.kinds()
        programs = len(kinds.get("program", []))
        if not programs or (self.best and programs < self.best[0]):
            return
        sums = {kind: sum(pss_kb(p) or 0 for p in pids) for kind, pids in kinds.items()}
        counts = {kind: len(pids) for kind, pids in kinds.items()}
        sample = (programs, sum(sums.values()), sums, counts)
        if programs >= self.wanted:
            self.samples += 1
        if self.best is None or sample[:2] > self.best[:2]:
            self.best = sample


def local_kinds(cgroup):
    def kinds():
        with open(os.path.join(cgroup.path, "cgroup.procs")) as f:
            return {"program": [int(p) for p in f.read().split()]}
    return kinds


# ---------------------------------------------------------------------------
# The run
# ---------------------------------------------------------------------------

def summary(results):
    ok = [r for r in results if r["ok"]]
    first = [r["first_byte"] * 1000 for r in results if r["first_byte"] is not None]
    echoes = [e * 1000 for r in ok for e in r["echoes"]]
    failures = {}
    for r in results:
        if not r["ok"]:
            key = "%s (status %s): %s" % (r["failure"], r["status"], " | ".join(r["last_rows"]))
            failures[key] = failures.get(key, 0) + 1
    durations = [r["duration"] for r in ok if r["duration"]]
    return {"ok": len(ok), "count": len(results), "first": first, "echoes": echoes,
            "duration": statistics.median(durations) if durations else float("nan"),
            "failures": failures,
            "refused": sum(1 for r in results if r["status"] == 255)}


def show_times(name, values):
    return "%s median %.2f ms, p99 %.2f ms, max %.2f ms (%d)" % (
        name, statistics.median(values) if values else float("nan"),
        percentile(values, 99), max(values) if values else float("nan"), len(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--conversations", type=int, default=200,
                        help="whole conversations at once (0: the bursts alone)")
    parser.add_argument("--bursts", default="100,200,300,400",
                        help="sizes of the bursts of new connections, comma-separated ('' for none)")
    parser.add_argument("--door-cpus", default="0,1", help="the door's cores, for taskset")
    parser.add_argument("--workers", type=int, default=8, help="processes driving the clients")
    parser.add_argument("--port", type=int, default=22310)
    parser.add_argument("--max", type=int, default=1000,
                        help="the door's cap on live conversations (above every burst)")
    parser.add_argument("--program", default=os.path.join(SOURCE, "build/default/tilkicano"))
    parser.add_argument("--door-shell", default=os.path.join(SOURCE, "build/test/door-shell"))
    parser.add_argument("--memory-tool",
                        default=os.path.join(SOURCE, "build/test/tests/tilkicano_memory_screen"))
    parser.add_argument("--spread", type=float, default=0.0,
                        help="start the whole conversations evenly over this many seconds "
                             "instead of all at once (both parts)")
    parser.add_argument("--skip-local", action="store_true")
    args = parser.parse_args()

    problems = [p for p in map(harness.missing_tool, ("pyte", "faketime")) if p]
    if os.geteuid() != 0:
        problems.append("runs as root: it starts an sshd and may add the account play")
    for path in (args.program, args.door_shell, args.memory_tool, "/usr/sbin/sshd", "/usr/bin/ssh"):
        if not os.access(path, os.X_OK):
            problems.append("missing: %s (see the build steps at the top of this script)" % path)
    if not os.path.isdir(CPUACCT):
        problems.append("no cpuacct control groups at " + CPUACCT)
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", args.port))
        except OSError:
            problems.append("port %d is taken: give another with --port" % args.port)
    if problems:
        raise SystemExit("door_load.py: " + "\ndoor_load.py: ".join(problems))
    args.program = os.path.abspath(args.program)
    args.door_shell = os.path.abspath(args.door_shell)
    harness.MEMORY_TOOL = os.path.abspath(args.memory_tool)
    door_cpus = {int(c) for c in args.door_cpus.split(",")}
    client_cpus = set(range(os.cpu_count())) - door_cpus
    os.sched_setaffinity(0, client_cpus)  # the workers and clients inherit it
    bursts = [int(b) for b in args.bursts.split(",") if b]

    started = time.monotonic()
    work = tempfile.TemporaryDirectory(prefix="door-load.")
    args.preload = real_sleep_preload(work.name)
    program_env = dict(harness.program_env(TERM), LD_PRELOAD=args.preload)
    with open("/proc/meminfo") as f:
        available_kb = int(re.search(r"MemAvailable:\s+(\d+)", f.read()).group(1))
    expected = Expected()
    print("plan: %d answers, %d keys; %d cores, door on %s, MemAvailable %.0f MB" % (
        len(expected.answers), len(b"".join(expected.answers)), os.cpu_count(),
        args.door_cpus, available_kb / 1024), flush=True)
    n = args.conversations
    figures = {}

    if n and not args.skip_local:
        group = Cgroup("tilkicano-load-local")
        try:
            peak = PeakMemory(local_kinds(group), n)
            began = time.monotonic()
            results = run_part(n, args.workers, [args.program], program_env,
                               expected, False, door_cpus, group.path, peak, args.spread)
            wall = time.monotonic() - began
            cpu = group.usage()
        finally:
            group.remove()
        local = summary(results)
        figures["local"] = (local, cpu, peak.best, wall)
        print("local: %d/%d ok in %.0f s; %s; %s; CPU %.2f s (%.3f s a conversation)%s" % (
            local["ok"], n, wall, show_times("first byte", local["first"]),
            show_times("key->echo", local["echoes"]), cpu[0], cpu[0] / n,
            "; PSS %.0f kB a program (%d live)" % (peak.best[1] / peak.best[0], peak.best[0])
            if peak.best else ""), flush=True)
        for failure, times in local["failures"].items():
            print("  local failure x%d: %s" % (times, failure))

    group = Cgroup("tilkicano-load-door")
    harness.PROGRAM, door_harness.DOOR_SHELL = args.program, args.door_shell
    try:
        door = Door(max_conversations=args.max, port=args.port,
                    wrapper=["taskset", "-c", args.door_cpus], preload=args.preload,
                    preexec_fn=group.join)
    except AssertionError as error:
        group.remove()
        raise SystemExit("door_load.py: %s" % error)
    try:
        ssh = door.ssh("-tt", "door")
        env = {"PATH": "/usr/bin:/bin", "TERM": TERM, "HOME": work.name}
        time.sleep(1)
        if n:
            before = group.usage()
            peak = PeakMemory(lambda: door_kinds(door), n)
            began = time.monotonic()
            results = run_part(n, args.workers, ssh, env, expected, False, during=peak,
                               spread=args.spread)
            wall = time.monotonic() - began
            for _ in range(100):  # the door's processes of these conversations end
                if not descendants(door.sshd):
                    break
                time.sleep(0.1)
            after = group.usage()
            cpu = tuple(a - b for a, b in zip(after, before))
            sshd = summary(results)
            figures["door"] = (sshd, cpu, peak.best, wall)
            print("door: %d/%d ok in %.0f s; %s; %s; CPU %.2f s (%.3f s a conversation)" % (
                sshd["ok"], n, wall, show_times("first byte", sshd["first"]),
                show_times("key->echo", sshd["echoes"]), cpu[0], cpu[0] / n), flush=True)
            if peak.best:
                programs, total, sums, counts = peak.best
                print("  peak: %d live; PSS %.0f kB in all, %.0f kB a conversation: %s" % (
                    programs, total, total / programs, ", ".join(
                        "%s %d x %.0f kB" % (k, counts[k], sums[k] / max(1, counts[k]))
                        for k in sums)))
            for failure, times in sshd["failures"].items():
                print("  door failure x%d: %s" % (times, failure))

        burst_rows = []
        for size in bursts:
            log_before = len(door.log_text())
            overflows = listen_overflows()
            before = group.usage()
            began = time.monotonic()
            results = run_part(size, args.workers, ssh, env, expected, True)
            wall = time.monotonic() - began
            for _ in range(100):
                if not descendants(door.sshd):
                    break
                time.sleep(0.1)
            log = door.log_text()[log_before:]
            cpu = group.usage()[0] - before[0]
            burst = summary(results)
            dropped = log.count("past MaxStartups")
            grace = log.count("Timeout before authentication")
            overflows = listen_overflows() - overflows
            burst_rows.append((size, burst, dropped, grace, cpu, wall))
            print("burst %d: %d ok, %d refused (status 255), sshd 'past MaxStartups' %d, "
                  "login grace timeouts %d, full accept queue (kernel) %d; %s; "
                  "door CPU %.1f s in %.0f s" % (
                      size, burst["ok"], burst["refused"], dropped, grace, overflows,
                      show_times("first byte", burst["first"]), cpu, wall), flush=True)
            for failure, times in burst["failures"].items():
                print("  burst failure x%d: %s" % (times, failure))
            if burst["refused"]:
                seen = {}
                for line in log.splitlines():
                    if not re.search(r"Accepted|Connection from|Disconnected|Received disconnect|"
                                     r"session opened|session closed|User child|Starting session|"
                                     r"Close session|Connection closed|Read error", line):
                        key = re.sub(r"\d+", "N", line)[:120]
                        seen[key] = seen.get(key, 0) + 1
                for line, times in sorted(seen.items(), key=lambda x: -x[1])[:6]:
                    print("  sshd said x%d: %s" % (times, line))
            time.sleep(2)
        figures["bursts"] = burst_rows
    finally:
        door.stop(timeout=40)
        group.remove()

    # --- the figures ---------------------------------------------------------
    print()
    if n:
        print("Figures (%d conversations, door on cores %s):" % (n, args.door_cpus))
        sshd, cpu, best, wall = figures["door"]
        print(show_times("  connection setup, spawn -> first byte:", sshd["first"]))
        print(show_times("  key -> echo over SSH:", sshd["echoes"]))
        if "local" in figures:
            local = figures["local"][0]
            print(show_times("  key -> echo local pty:", local["echoes"]))
            ratio = percentile(sshd["echoes"], 99) / percentile(local["echoes"], 99)
            print("  p99 ratio door/local: %.2f (goal <= 2): %s; median ratio %.2f" % (
                ratio, "PASS" if ratio <= 2 else "FAIL",
                statistics.median(sshd["echoes"]) / statistics.median(local["echoes"])))
            print("  local program CPU %.3f s a conversation" % (figures["local"][1][0] / n))
        per_cpu = cpu[0] / n
        print("  door CPU %.3f s a conversation (user %.3f, system %.3f) over %.0f s" % (
            per_cpu, cpu[1] / n, cpu[2] / n, wall))
        if best:
            per_kb = best[1] / best[0]
            with open("/proc/sys/kernel/pty/max") as f:
                pty_max = int(f.read())
            with open("/proc/sys/kernel/pty/nr") as f:
                pty_nr = int(f.read())
            cores = os.cpu_count()
            length = sshd["duration"]
            print("  PSS %.2f MB a conversation at the peak (%d live)" % (per_kb / 1024, best[0]))
            print("  would hold: by memory %d (MemAvailable %.0f MB / PSS), by CPU %d on %d cores "
                  "(%d on the door's %d; a conversation of %.0f s uses %.4f of a core), by "
                  "pseudo-terminals %d (pty max %d, %d in use at the start)" % (
                      available_kb / per_kb, available_kb / 1024, cores / (per_cpu / length), cores,
                      len(door_cpus) / (per_cpu / length), len(door_cpus), length,
                      per_cpu / length, pty_max - pty_nr, pty_max, pty_nr))
    served = [size for size, burst, dropped, *_ in figures["bursts"]
              if burst["ok"] == size and not dropped]
    print("  largest burst served without a refusal: %s of %s" % (
        max(served) if served else "none", figures["bursts"] and [r[0] for r in figures["bursts"]]))
    print("run took %.0f s" % (time.monotonic() - started))
    failed = any(f[0]["ok"] != f[0]["count"] for k, f in figures.items() if k != "bursts")
    # A refused client is a figure; any other failure of a burst fails the run.
    failed = failed or any(b["count"] - b["ok"] - b["refused"] for _, b, *_ in figures["bursts"])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

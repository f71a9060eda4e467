"""Watchers at the SSH door: how far a watcher lags behind the player, with 1
and with 20 watchers, and what recording costs the player's key -> echo.

Run as root from the source folder, after the test build (waits of length
0, so that an echo is the program's answer to the key alone):

  cmake --preset test && cmake --build --preset test
  /usr/bin/python3 bench/watch_lag.py [--keys 300]

Three doors of platform/door/run_door.sh on loopback, one at a time: one
without recording, two recording (one watcher, twenty). The player is
`ssh -tt play@door` in a pseudo-terminal; at its first prompt it types `a`
and Backspace in turn, each key once the last one's echo has come. Key ->
echo is from writing `a` to reading the `a` the program sends back; a
watcher's lag is from the player reading that `a` to the watcher reading
it. Every loop is bounded in count and time, and every process started here
is ended by its id.
"""

import argparse
import os
import select
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "common"))

import door_harness  # noqa: E402
import harness  # noqa: E402
from door_harness import Door, SshProgram  # noqa: E402
from harness import PtyProgram  # noqa: E402

BUILD = os.path.join(HERE, "..", "build", "test")


class Stream:
    """A pty's bytes as they come, and when each `a` came."""

    def __init__(self, program):
        self.program, self.data, self.times = program, bytearray(), []

    def read(self):
        try:
            got = os.read(self.program.master, 65536)
        except (BlockingIOError, OSError):
            return
        now = time.monotonic()
        self.times += [now] * got.count(b"a")
        self.data += got


def read_until(streams, done, timeout=10):
    end = time.monotonic() + timeout
    while not done():
        if time.monotonic() > end:
            raise AssertionError("no echo within %d s" % timeout)
        ready, _, _ = select.select([s.program.master for s in streams], [], [], 0.5)
        for stream in streams:
            if stream.program.master in ready:
                stream.read()


def shows(program, condition, timeout=20):
    def check():
        program.pump(0.05)
        return condition(program)
    harness.poll_until(check, timeout, "the watcher's screen")


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def run(keys, record, watchers):
    with Door(record=1 << 20 if record else None, sets=["TILKICANO_DOOR_WATCH_MAX=30"]) as door:
        with SshProgram(door) as player:
            if not player.wait_for_input():
                raise AssertionError("no first prompt")
            others = [PtyProgram(wrapper=door.ssh("-tt", "-o", "User=watch"), program="door")
                      for _ in range(watchers)]
            try:
                for watcher in others:
                    shows(watcher, lambda w: any(r.strip().startswith("1 ") for r in w.rows()))
                    watcher.send(b"1\r")
                    shows(watcher, lambda w: "senin adın ne güzelim" in w.rows())
                mine, theirs = Stream(player), [Stream(w) for w in others]
                end = time.monotonic() + 0.5  # the rest of the watchers' replays
                while time.monotonic() < end:
                    for stream in [mine] + theirs:
                        stream.read()
                    time.sleep(0.01)
                if mine.times:
                    raise AssertionError("the player got bytes before the first key")
                base = [len(s.times) for s in theirs]
                echo, lag = [], []
                for k in range(keys):
                    sent = time.monotonic()
                    os.write(player.master, b"a")
                    read_until([mine] + theirs, lambda: len(mine.times) > k and all(
                        len(s.times) - b > k for s, b in zip(theirs, base)))
                    echo.append(mine.times[k] - sent)
                    lag += [s.times[b + k] - mine.times[k] for s, b in zip(theirs, base)]
                    os.write(player.master, b"\x7f")
                    time.sleep(0.002)
                return echo, lag
            finally:
                for watcher in others:
                    watcher.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", type=int, default=300)
    args = parser.parse_args()
    harness.PROGRAM = os.path.abspath(os.path.join(BUILD, "tilkicano"))
    harness.MEMORY_TOOL = os.path.abspath(os.path.join(BUILD, "tests", "tilkicano_memory_screen"))
    door_harness.DOOR_SHELL = os.path.abspath(os.path.join(BUILD, "door-shell"))

    def ms(values):
        return "median %.2f ms, p99 %.2f ms" % (statistics.median(values) * 1000,
                                                percentile(values, 99) * 1000)
    rows = []
    for name, record, watchers in [("no recording", False, 0), ("recording, 1 watcher", True, 1),
                                   ("recording, 20 watchers", True, 20)]:
        echo, lag = run(args.keys, record, watchers)
        rows.append((name, ms(echo), ms(lag) if lag else "-"))
    print("| door | key -> echo, player | watcher's lag behind the player |")
    print("|---|---|---|")
    for row in rows:
        print("| %s | %s | %s |" % row)


if __name__ == "__main__":
    main()

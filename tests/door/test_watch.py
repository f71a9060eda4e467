"""Recorded conversations and their watchers at the SSH door. With recording
on, the player reads the notice line, then has the whole conversation as in
memory; its recording replays to the same screen. A watcher (`ssh
watch@HOST`) who joins late sees the player's screen row for row at once,
then follows it to the end; twenty watchers, and watchers who flood keys,
resize or stall, change nothing for the player. The watch account refuses
what the play account refuses. A conversation can neither list the
recordings folder nor read another's recording, and its own stops at its
cap while the conversation goes on. The sweep removes old recordings and
keeps the folder under its cap."""

import fcntl
import os
import random
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

import pyte

from door_harness import Door, SshProgram, chroot_snapshot, harness, main, run_client
from harness import MemoryScreen, PtyProgram, ScriptedUser

SWEEP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "door",
                     "sweep_recordings.sh")
NOTICE = ("Bu konuşma kaydediliyor ve canlı izlenebilir. / "
          "This conversation is recorded and may be watched live.\r\n").encode()  # ONLCR's CR
ROW = re.compile(r"^\s+(\d+)\s+\d+:\d\d\s+\d+:\d\d\s+(\d+)$")


class Watcher(PtyProgram):
    """`ssh -tt watch@door` in a pseudo-terminal, its screen kept by pyte."""

    def __init__(self, door, width=80, height=25, options=()):
        words = door.ssh("-tt", "-o", "User=watch", *options) + ["door"]
        super().__init__(width, height, wrapper=words[:-1], program=words[-1])

    def listed(self, timeout=20):
        """The list's rows once it shows at least one: {number: watchers}."""
        def rows():
            self.pump(0.02)
            found = {int(m.group(1)): int(m.group(2))
                     for m in map(ROW.match, self.rows()) if m}
            return found or None
        return harness.poll_until(rows, timeout, "a live conversation in the watcher's list")

    def choose(self, number):
        self.send(b"%d\r" % number)

    def shows(self, player, timeout=10):
        """Waits until this screen is the player's, rows and cursor."""
        def same():
            self.pump(0.01)
            return (self.rows(), self.cursor()) == (player.rows(), player.cursor())
        try:
            harness.poll_until(same, timeout, "the watcher to show the player's screen")
        except AssertionError:
            raise AssertionError("watcher %r\nplayer  %r" % (
                (self.rows(), self.cursor()), (player.rows(), player.cursor())))


def converse(player, at_prompt=lambda asked: None, user=None):
    """The scripted user's whole conversation, each prompt as in memory;
    `at_prompt(asked)` runs at each prompt before the answer."""
    plan = (user or ScriptedUser()).plan(player.keys)
    answers = iter(plan.answers)
    asked = 0
    while player.wait_for_input():
        asked += 1
        memory = MemoryScreen(player.keys)
        assert (player.rows(), player.cursor()) == (memory.rows, memory.cursor), asked
        at_prompt(asked)
        _, keys = next(answers)
        player.send(keys)
    assert next(answers, None) is None
    return asked


def cast_output(path):
    """The output events of a recording, joined, read as root."""
    import json
    with open(path, encoding="utf-8") as f:
        header = json.loads(f.readline())
        events = [json.loads(line) for line in f if line.strip()]
    return header, "".join(e[2] for e in events if e[1] == "o").encode()


def recordings(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".cast"))


class DoorWatchTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # Twenty watchers log in at once from one address: sshd's cap on the
        # logins in progress of one source (the greedy tests hold it) would
        # drop some of them, so it is off here.
        cls.door = Door(record=1 << 20, sets=["TILKICANO_DOOR_WATCH_MAX=30"],
                        options=["--per-source", "none"])
        cls.folder = os.path.join(cls.door.chroot, "rec")

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def assert_ended_as_in_memory(self, player):
        player.wait_exit(20)
        self.assertEqual(player.exit_code(), 0, player.stderr())
        memory = MemoryScreen(player.keys)
        self.assertEqual((player.rows(), player.cursor()), (memory.rows, memory.cursor))
        self.assertTrue(player.output.endswith(harness.RESTORE), player.output[-60:])
        self.assertEqual(player.modes(), player.modes_before)

    def new_recording(self, before):
        return harness.poll_until(lambda: [n for n in recordings(self.folder) if n not in before],
                                  20, "the conversation's recording")[0]

    def test_the_notice_then_the_conversation_as_in_memory_and_its_recording(self):
        before = recordings(self.folder)
        with SshProgram(self.door) as player:
            until(player, lambda: len(player.output) >= len(NOTICE), "the notice")
            self.assertTrue(player.output.startswith(NOTICE), player.output[:120])
            converse(player)
            self.assert_ended_as_in_memory(player)
        name = self.new_recording(before)
        path = os.path.join(self.folder, name)
        info = os.stat(path)
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o240)
        self.assertEqual((info.st_uid, info.st_gid),
                         (harness_uid("play"), harness_gid("watch")))
        self.assertFalse(os.path.exists(path[:-5] + ".live"))  # the door shell removed its marker
        header, output = cast_output(path)
        self.assertEqual((header["version"], header["width"], header["height"]), (2, 80, 25))
        screen = pyte.Screen(80, 25)
        pyte.ByteStream(screen).feed(output)
        self.assertEqual([r.rstrip() for r in screen.display], player.rows())

    def test_a_watcher_who_joins_at_the_third_question_sees_the_screen_then_follows(self):
        with SshProgram(self.door) as player, Watcher(self.door) as watcher:
            seen = []

            def at_prompt(asked):
                if asked == 3:
                    listed = watcher.listed()
                    self.assertEqual(len(listed), 1, listed)
                    watcher.choose(next(iter(listed)))
                if asked >= 3:
                    watcher.shows(player)
                    seen.append(asked)
            asked = converse(player, at_prompt)
            self.assert_ended_as_in_memory(player)
            self.assertEqual(seen, list(range(3, asked + 1)))
            # The end is told under the last screen; q goes back to the list.
            until(watcher, lambda: "The conversation has ended" in "".join(watcher.rows()),
                  "the ended line")
            watcher.send(b"q")
            until(watcher, lambda: any("Nobody is talking now." in r for r in watcher.rows()),
                  "the empty list")
            watcher.send(b"q")
            watcher.wait_exit(10)
            self.assertEqual(watcher.exit_code(), 0)
            self.assertEqual(watcher.modes(), watcher.modes_before)

    def test_a_smaller_watcher_is_told_and_watches_on_a_key(self):
        with SshProgram(self.door) as player, Watcher(self.door, 60, 20) as watcher:
            self.assertTrue(player.wait_for_input())
            watcher.choose(next(iter(watcher.listed())))
            until(watcher, lambda: "80x25 against 60x20" in " ".join(watcher.rows()),
                  "the size note")
            watcher.send(b" ")
            until(watcher, lambda: "senin adın ne güzelim" in watcher.rows(), "the screen")
            player.send(b"\x03")
            player.wait_exit(10)

    def test_twenty_watchers_and_hostile_ones_change_nothing_for_the_player(self):
        with SshProgram(self.door) as player:
            self.assertTrue(player.wait_for_input())
            watchers = [Watcher(self.door) for _ in range(20)]
            flooder, resizer, staller = (Watcher(self.door) for _ in range(3))
            hostile = [flooder, resizer, staller]
            running = True
            threads = []
            try:
                for watcher in watchers + hostile:
                    watcher.choose(next(iter(watcher.listed())))
                for watcher in watchers:
                    watcher.shows(player)
                self.assertEqual(count_watchers(self.door), 23)

                def flood():  # every byte but q, as fast as the pty takes them
                    rng = random.Random(5)
                    keys = bytes(b for b in range(256) if b not in b"qQ")
                    while running:
                        flooder.send(bytes(rng.choice(keys) for _ in range(512)))

                def resize():
                    sizes = [(40, 10), (200, 60), (1, 1), (80, 25)]
                    for i in range(1000000):
                        if not running:
                            break
                        width, height = sizes[i % len(sizes)]
                        fcntl.ioctl(resizer.slave, termios.TIOCSWINSZ,
                                    struct.pack("HHHH", height, width, 0, 0))
                        resizer.pump()
                        time.sleep(0.01)
                threads = [threading.Thread(target=flood, daemon=True),
                           threading.Thread(target=resize, daemon=True)]
                for thread in threads:
                    thread.start()
                os.kill(staller.pid, 19)  # SIGSTOP: its ssh reads nothing more

                def at_prompt(asked):
                    if asked % 4 == 0:
                        for watcher in watchers:
                            watcher.shows(player)
                converse(player, at_prompt)
                self.assert_ended_as_in_memory(player)
                self.assertEqual(harness.stray_controls(player.output), [])
            finally:
                running = False
                for thread in threads:
                    thread.join(10)
                os.kill(staller.pid, 18)  # SIGCONT, so that it can be ended
                for watcher in watchers + hostile:
                    watcher.close()

    def test_the_watch_account_refuses_what_play_refuses(self):
        before = {k: v for k, v in chroot_snapshot(self.door.chroot).items()
                  if not k.startswith("rec")}

        def ssh(*args, input=b""):
            return run_client(self.door.ssh("-o", "BatchMode=yes", "-o", "User=watch", *args),
                              input, 30)
        table = [
            ("a command", lambda: ssh("door", "id"), 1, "runs no command"),
            ("/bin/sh with a script", lambda: ssh("door", "/bin/sh", input=b"id\n"), 1,
             "runs no command"),
            ("a subsystem", lambda: ssh("-s", "door", "sftp"), 255, "subsystem request failed"),
            ("-W", lambda: ssh("-W", "127.0.0.1:%d" % self.door.port, "door"), 255,
             "stdio forwarding failed"),
            ("scp -O", lambda: run_client(["scp", "-O", "-F", self.door.client_config, "-o",
                                           "BatchMode=yes", "watch@door:/rec/x", "/dev/null"],
                                          timeout=30), 1, "runs no command"),
        ]
        for attempt, run, status, said in table:
            with self.subTest(attempt=attempt):
                done = run()
                self.assertEqual(done[0], status, done)
                self.assertIn(said, done[2].decode("utf-8", "replace"))
        # Without a terminal it lists once; what a client sends of the door's
        # settings does not reach it.
        status, out, err = ssh("-T", "-o", "SendEnv=TILKICANO_DOOR_RECORD", "door")
        self.assertEqual((status, err), (0, b""))
        self.assertIn(b"Nobody is talking now.", out)
        after = {k: v for k, v in chroot_snapshot(self.door.chroot).items()
                 if not k.startswith("rec")}
        self.assertEqual(after, before)
        for owner in ("play", "watch"):
            self.assertEqual([p for p in files_of(owner, self.door.folder)
                              if not p.startswith(self.folder)], [])

    def test_a_conversation_cannot_list_or_read_the_folder(self):
        # Two recordings there, then the play account, as a conversation's
        # program would be, tries the folder.
        before = recordings(self.folder)
        for _ in range(2):
            with SshProgram(self.door) as player:
                self.assertTrue(player.wait_for_input())
                player.send(b"\x03")
                player.wait_exit(10)
        names = [n for n in recordings(self.folder) if n not in before]
        self.assertEqual(len(names), 2)
        probe = ("import os, sys\n"
                 "folder, name = sys.argv[1:]\n"
                 "for what, act in [('list', lambda: os.listdir(folder)),\n"
                 "                  ('read', lambda: open(os.path.join(folder, name), 'rb'))]:\n"
                 "    try:\n"
                 "        act()\n"
                 "        print(what, 'allowed')\n"
                 "    except PermissionError:\n"
                 "        print(what, 'refused')\n")
        done = subprocess.run(["setpriv", "--reuid=play", "--regid=play", "--clear-groups",
                               "/usr/bin/python3", "-c", probe, self.folder, names[0]],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(done.stdout.decode().split("\n")[:-1],
                         ["list refused", "read refused"],
                         done.stderr)
        self.assertIn(names[0], recordings(self.folder))

    def test_a_recording_stops_at_its_cap_and_the_conversation_goes_on(self):
        with Door(record=8192) as door, SshProgram(door) as player:
            folder = os.path.join(door.chroot, "rec")
            converse(player)  # every prompt as in memory
            player.wait_exit(20)
            self.assertEqual(player.exit_code(), 0, player.stderr())
            # Once the terminal is given back, the program says that its
            # recording stopped.
            restored = player.output.rfind(harness.RESTORE)
            self.assertGreater(restored, 0)
            said = bytes(player.output[restored + len(harness.RESTORE):]).decode()
            self.assertRegex(said, r"tilkicano: .*stopped early: File too large\r\n$")
            [name] = recordings(folder)
            size = os.stat(os.path.join(folder, name)).st_size
            self.assertLessEqual(size, 8192)
            self.assertGreater(size, 4096)

    def test_without_recording_the_watch_account_says_so(self):
        with Door() as door:
            status, out, err = run_client(door.ssh("-tt", "-o", "User=watch", "door"), timeout=30)
            self.assertEqual(status, 0, err)
            self.assertIn(b"This door records no conversation.", out)
            self.assertFalse(os.path.exists(os.path.join(door.chroot, "rec")))


class SweepTest(unittest.TestCase):
    """The sweep of the recordings folder, on a folder of its own."""

    def test_old_and_excess_recordings_go_live_ones_stay(self):
        folder = tempfile.mkdtemp()
        try:
            now = time.time()
            day = 86400

            def make(name, age, size, live=False, marker_age=None):
                path = os.path.join(folder, name)
                with open(path + ".cast", "wb") as f:
                    f.write(b"x" * size)
                os.utime(path + ".cast", (now - age, now - age))
                if live is not None and (live or marker_age is not None):
                    with open(path + ".live", "w") as f:
                        f.write("1\n")
                    age_m = marker_age if marker_age is not None else age
                    os.utime(path + ".live", (now - age_m, now - age_m))
                return path
            names = {k: "%032x" % i for i, k in enumerate(
                ["old", "young", "live", "stale", "big1", "big2", "fresh_marker"])}
            make(names["old"], 31 * day, 100)
            make(names["young"], day, 100)
            live = make(names["live"], 10, 3000, live=True)
            make(names["stale"], 2 * day, 100, marker_age=2 * day)  # its door shell died
            make(names["big1"], 3 * day, 2000)
            make(names["big2"], 2 * day, 2000)
            make(names["fresh_marker"], 5, 100, marker_age=5)  # a door shell about to lock
            with open(os.path.join(folder, "junk"), "w") as f:
                f.write("x")
            holder = subprocess.Popen(["flock", "-x", live + ".live", "sleep", "60"])
            try:
                harness.poll_until(lambda: locked(live + ".live"), 10, "the lock")
                done = subprocess.run(["bash", SWEEP, folder, "30", "5500"],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)
                left = sorted(os.listdir(folder))
            finally:
                holder.kill()
                holder.wait()
            n = names
            # Gone: the 31-day one, the stale marker, junk, and the oldest
            # ended ones until the folder holds at most 5500 bytes (the live
            # recording's 3000 count, but it stays).
            self.assertEqual(left, sorted([
                n["young"] + ".cast", n["live"] + ".cast", n["live"] + ".live",
                n["stale"] + ".cast", n["big2"] + ".cast",
                n["fresh_marker"] + ".cast", n["fresh_marker"] + ".live"]))
        finally:
            shutil.rmtree(folder)


def until(client, condition, what, timeout=10):
    """Reads the client's output until `condition()` holds."""
    def check():
        client.pump(0.02)
        return condition()
    harness.poll_until(check, timeout, what)


def locked(path):
    return subprocess.run(["flock", "-n", "-s", path, "true"]).returncode != 0


def harness_uid(name):
    import pwd
    return pwd.getpwnam(name).pw_uid


def harness_gid(name):
    import grp
    return grp.getgrnam(name).gr_gid


def count_watchers(door):
    """The watchers the list shows for the one live conversation, as a fresh
    watcher sees them (itself not yet among them)."""
    with Watcher(door) as watcher:
        listed = watcher.listed()
        return next(iter(listed.values()))


def files_of(owner, folder):
    done = subprocess.run(["find", folder, "-xdev", "-user", owner], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120)
    return done.stdout.decode().split()


if __name__ == "__main__":
    main()

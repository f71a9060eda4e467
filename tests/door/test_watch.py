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

NOTICE = ("Bu konuşma kaydedilir ve canlı izlenebilir. Enter: devam, q: çık.\r\n"
          "This conversation is recorded and may be watched live. Enter: go on, q: leave.\r\n"
          ).encode()  # ONLCR's CR
# The door's line after a recorded conversation, with the recording's short name.
RECORDED = re.compile(rb"Kayd\xc4\xb1n\xc4\xb1n ad\xc4\xb1 ([0-9a-f]{8})\. / "
                      rb"Your recording is named \1\.\r\n$")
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
        # Twenty watchers log in at once from one address, which the watch
        # shell's cap per address lets in here; sshd's cap on the
        # logins in progress of one source (the greedy tests hold it) would
        # drop some of them, so it is off here.
        cls.door = Door(record=1 << 20, sets=["TILKICANO_DOOR_WATCH_MAX=30",
                                              "TILKICANO_DOOR_WATCH_PER_ADDRESS=30"],
                        options=["--per-source", "none"])
        cls.folder = os.path.join(cls.door.chroot, "rec")

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def assert_ended_as_in_memory(self, player):
        """The program's last screen as in memory, then the door's line with
        the recording's short name; the short name and that screen's rows."""
        player.wait_exit(20)
        self.assertEqual(player.exit_code(), 0, player.stderr())
        memory = MemoryScreen(player.keys)
        recorded = RECORDED.search(player.output)
        self.assertIsNotNone(recorded, player.output[-120:])
        program = player.output[:recorded.start()]
        screen = pyte.Screen(80, 25)
        pyte.ByteStream(screen).feed(program)
        self.assertEqual(([r.rstrip() for r in screen.display], (screen.cursor.y + 1, screen.cursor.x + 1)),
                         (memory.rows, memory.cursor))
        self.assertTrue(program.endswith(harness.RESTORE), program[-60:])
        self.assertEqual(player.modes(), player.modes_before)
        return recorded.group(1).decode(), [r.rstrip() for r in screen.display]

    def new_recording(self, before):
        return harness.poll_until(lambda: [n for n in recordings(self.folder) if n not in before],
                                  20, "the conversation's recording")[0]

    def test_the_notice_then_the_conversation_as_in_memory_and_its_recording(self):
        before = recordings(self.folder)
        with SshProgram(self.door) as player:
            until(player, lambda: len(player.output) >= len(NOTICE), "the notice")
            self.assertTrue(player.output.startswith(NOTICE), player.output[:120])
            converse(player)
            short, rows = self.assert_ended_as_in_memory(player)
        name = self.new_recording(before)
        self.assertTrue(name.startswith(short), (name, short))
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
        self.assertEqual([r.rstrip() for r in screen.display], rows)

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
            until(watcher, lambda: "80x25 against 60x20" in "".join(watcher.rows()),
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
            self.assertRegex(said, r"tilkicano: .*stopped early: File too large\r\n"
                                   r"Kaydının adı [0-9a-f]{8}\. / Your recording is named .*\r\n$")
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


# A conversation someone else fakes in the recordings folder: a marker held
# locked and a recording, both of another account (argv: the folder, the
# name, the uid); it holds them until its standard input closes.
FAKER = r"""
import fcntl, os, sys
folder, name, uid = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.mkfifo(os.path.join(folder, "f" * 32 + ".live"))
marker = os.open(os.path.join(folder, name + ".live"), os.O_RDWR | os.O_CREAT, 0o644)
os.write(marker, b"7")
fcntl.flock(marker, fcntl.LOCK_EX)
with open(os.path.join(folder, name + ".cast"), "w") as f:
    f.write('{"version": 2, "width": 80, "height": 25}\n[0.1, "o", "SAHTE"]\n')
for path in (name + ".live", name + ".cast", "f" * 32 + ".live"):
    os.chown(os.path.join(folder, path), uid, uid)
print("ready", flush=True)
sys.stdin.read()
"""

# Sequences a terminal obeys that the program never writes, each appended to
# a live recording as an output event (JSON-escaped).
HOSTILE = {
    "OSC 52": "\\u001b]52;c;aGFja2Vk\\u0007",
    "OSC 0": "\\u001b]0;hacked\\u0007",
    "OSC 8": "\\u001b]8;;https://x.example/\\u001b\\\\link\\u001b]8;;\\u001b\\\\",
    "DECRQSS": "\\u001bP$qm\\u001b\\\\",
    "CSI 21 t": "\\u001b[21t",
    "CSI ? 2004 h": "\\u001b[?2004h",
}
RAW = {
    "OSC 52": b"\x1b]52", "OSC 0": b"\x1b]0;", "OSC 8": b"\x1b]8;", "DECRQSS": b"\x1bP",
    "CSI 21 t": b"\x1b[21t", "CSI ? 2004 h": b"\x1b[?2004h",
}
FULL = "İzleyici yeri dolu, sonra gel. / No room for another watcher, come back later."
ADDRESS_FULL = "Your address has enough watchers already, come back later."


class WatchAttackTest(unittest.TestCase):
    """The watch shell against what another account, a recording or a
    watcher can do: its places, its caps, the folder's files it trusts, the
    bytes it passes on, its keys while following and the terminal it gives
    back."""

    @classmethod
    def setUpClass(cls):
        from test_places import Journal
        cls.journal = Journal()
        cls.door = Door(record=1 << 20, journal=cls.journal.path)
        cls.folder = os.path.join(cls.door.chroot, "rec")

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        cls.journal.close()
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def follow_one(self, player, watcher):
        self.assertTrue(player.wait_for_input())
        listed = watcher.listed()
        self.assertEqual(len(listed), 1, watcher.rows())
        watcher.choose(next(iter(listed)))
        watcher.shows(player)

    def test_a_fifo_marker_and_a_faked_conversation_are_not_listed(self):
        faker = subprocess.Popen(["/usr/bin/python3", "-c", FAKER, self.folder, "e" * 32, "65534"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(faker.stdout.readline(), b"ready\n")
            with SshProgram(self.door) as player, Watcher(self.door) as watcher:
                self.assertTrue(player.wait_for_input())
                listed = watcher.listed(timeout=10)  # a FIFO would stall the list for ever
                time.sleep(1.5)
                watcher.pump(0.1)
                self.assertEqual(len(listed), 1, watcher.rows())
                self.assertNotIn("7", [row.split()[0] for row in watcher.rows()
                                       if ROW.match(row)])
                player.send(b"\x03")
                player.wait_exit(10)
        finally:
            faker.stdin.close()
            faker.wait(10)
            faker.stdout.close()
            for name in ("e" * 32 + ".live", "e" * 32 + ".cast", "f" * 32 + ".live"):
                os.unlink(os.path.join(self.folder, name))

    def test_raw_sequences_in_a_live_recording_never_reach_the_watcher(self):
        before = recordings(self.folder)
        with SshProgram(self.door) as player, Watcher(self.door) as watcher:
            self.follow_one(player, watcher)
            cast = os.path.join(self.folder, [n for n in recordings(self.folder)
                                              if n not in before][0])
            start = len(watcher.output)
            with open(cast, "a") as f:
                for what, text in HOSTILE.items():
                    f.write('[9.0, "o", "<%s>%s"]\n' % (what, text))
                f.write('[9.1, "o", "BITTI"]\n')
            until(watcher, lambda: b"BITTI" in watcher.output[start:], "the appended output")
            got = watcher.output[start:]
            for what, raw in RAW.items():
                self.assertIn(("<%s>" % what).encode(), got)
                self.assertNotIn(raw, got, what)
            self.assertEqual(harness.stray_controls(got), [], got)
            player.send(b"\x03")
            player.wait_exit(10)

    def test_q_while_following_ends_the_watch_and_gives_the_terminal_back(self):
        self.journal.messages()
        before = recordings(self.folder)
        with SshProgram(self.door) as player, Watcher(self.door) as watcher:
            self.follow_one(player, watcher)
            name = [n for n in recordings(self.folder) if n not in before][0]
            # The player's cursor colour and shape reached the watcher.
            self.assertIn(b"\x1b]12;rgb:aa/aa/aa\x1b\\", watcher.output)
            start = len(watcher.output)
            watcher.send(b"xq")
            until(watcher, lambda: "Live conversations" in " ".join(watcher.rows()),
                  "the list again after q")
            left = watcher.output[start:]
            self.assertIn(b"\x1b]112\x07", left)  # the terminal's own cursor colour
            self.assertIn(b"\x1b[0 q", left)      # and its own cursor shape
            watcher.send(b"q")
            watcher.wait_exit(10)
            self.assertEqual(watcher.exit_code(), 0)
            # The journal has the watcher's address and the conversation's short name.
            messages = self.journal.messages()
            self.assertTrue(any(m.startswith("watch, 127.0.0.1 port ") and
                                m.endswith(" follows " + name[:8]) for m in messages), messages)
            player.send(b"\x03")
            player.wait_exit(10)

    def test_another_account_cannot_see_or_take_the_watchers_places(self):
        with SshProgram(self.door) as player, Watcher(self.door) as watcher:
            self.follow_one(player, watcher)
            with open("/proc/net/unix") as f:
                self.assertNotIn("tilkicano-watch", f.read())
            # In sshd's own mounts the watchers' places are watch's alone,
            # and uid 65534 can neither list them nor add one.
            watchers = os.path.join(self.door.chroot, "watchers")
            enter = ["nsenter", "-t", str(self.door.sshd), "-m", "-r"]  # at sshd's own root
            done = subprocess.run(enter + ["stat", "-c", "%U %a", watchers],
                                  stdout=subprocess.PIPE, timeout=10)
            self.assertEqual(done.stdout.decode().split(), ["watch", "700"])
            for attempt in (["ls", watchers], ["touch", os.path.join(watchers, "watcher-0")]):
                done = subprocess.run(enter + ["setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"] + attempt,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
                self.assertNotEqual(done.returncode, 0, attempt)
            player.send(b"\x03")
            player.wait_exit(10)


class WatchCapsTest(unittest.TestCase):
    """Who may watch: the whole door's cap, each client address's, and the
    operator's list of keys."""

    def refused(self, door, source):
        status, out, _ = run_client(door.ssh("-tt", "-o", "User=watch", "-o",
                                             "BindAddress=" + source, "door"), timeout=20)
        return out.decode("utf-8", "replace")

    def test_two_watchers_of_two_then_the_third_is_refused(self):
        with Door(record=1 << 20, sets=["TILKICANO_DOOR_WATCH_MAX=2"]) as door:
            with Watcher(door) as first, Watcher(door) as second:
                for watcher in (first, second):
                    until(watcher, lambda w=watcher: "Live conversations" in " ".join(w.rows()),
                          "the list")
                self.assertIn(FULL, self.refused(door, "127.0.0.2"))

    def test_one_address_holds_three_watchers_another_gets_in(self):
        with Door(record=1 << 20) as door:
            watchers = [Watcher(door) for _ in range(3)]
            try:
                for watcher in watchers:
                    until(watcher, lambda w=watcher: "Live conversations" in " ".join(w.rows()),
                          "the list")
                refusal = self.refused(door, "127.0.0.1")
                self.assertIn(ADDRESS_FULL, refusal)
                for line in refusal.splitlines():
                    self.assertLessEqual(len(line.rstrip("\r")), 80, line)
                with Watcher(door, options=["-o", "BindAddress=127.0.0.2"]) as other:
                    until(other, lambda: "Live conversations" in " ".join(other.rows()),
                          "the list for another address")
            finally:
                for watcher in watchers:
                    watcher.close()

    def test_with_the_operators_keys_only_a_listed_key_watches(self):
        keys = tempfile.TemporaryDirectory()
        self.addCleanup(keys.cleanup)
        key = os.path.join(keys.name, "watcher")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        with Door(record=1 << 20, options=["--watch-keys", key + ".pub"]) as door:
            status, _, err = run_client(door.ssh("-T", "-o", "User=watch", "-o",
                                                 "PubkeyAuthentication=no", "door"), timeout=20)
            self.assertEqual(status, 255)
            self.assertIn(b"Permission denied", err)
            other = os.path.join(keys.name, "other")
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other], check=True)
            status, _, err = run_client(door.ssh("-T", "-o", "User=watch", "-o", "IdentitiesOnly=yes",
                                                 "-i", other, "door"), timeout=20)
            self.assertEqual(status, 255, err)
            status, out, err = run_client(door.ssh("-T", "-o", "User=watch", "-o", "IdentitiesOnly=yes",
                                                   "-i", key, "door"), timeout=20)
            self.assertEqual((status, err), (0, b""))
            self.assertIn(b"Nobody is talking now.", out)
            # The players still need nothing.
            status, out, _ = run_client(door.ssh("-T", "door"), input=b"\r\x03", timeout=30)
            self.assertIn(b"?", out)

def until(client, condition, what, timeout=10):
    """Reads the client's output until `condition()` holds."""
    def check():
        client.pump(0.02)
        return condition()
    harness.poll_until(check, timeout, what)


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

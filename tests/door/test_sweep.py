"""The recordings folder of a build-tree door, what an escaped player and
another account of the machine can do to it, and its sweep; and the
player's side of a recorded conversation. Each attack is planted as the
account play inside the door's chroot, as code that broke out of the program
would, and then `sweep-recordings FOLDER DAYS BYTES` (the build's, beside the
door shell) runs as root on the folder: it must end at once, remove what is
not the door's, never follow a link nor block on a FIFO, count every entry
by the bytes it may grow to, and never remove a live conversation's files.
uid 65534, an account of the machine, must reach nothing there at all. At
the notice, q, Ctrl-C or a closed connection leave with nothing recorded;
Enter records, by a descriptor the program gets (no name on any command
line), and the player reads the short name the recording is found by."""

import os
import re
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

import door_harness
from door_harness import Door, SshProgram, harness, main

NAME = re.compile(r"^[0-9a-f]{32}\.(cast|live)$")
HEX32 = re.compile(rb"[0-9a-f]{32}")
RECORDED = re.compile(rb"Your recording is named ([0-9a-f]{8})\.\r\n$")
LEFT = "Kaydetmedim, güle güle. / Nothing was recorded, goodbye.\r\n".encode()
NOTICE_END = SshProgram.NOTICE_KEYS
MiB = 1 << 20
DAY = 86400


def sweep_program():
    return os.path.join(os.path.dirname(door_harness.DOOR_SHELL), "sweep-recordings")


def as_player(door, act):
    """Runs `act()` as play with the door's chroot as its root, as an escaped
    player would; the exception it raised, by name, or None."""
    play = subprocess.run(["id", "-u", "play"], stdout=subprocess.PIPE, check=True)
    uid = int(play.stdout)
    gid = int(subprocess.run(["id", "-g", "play"], stdout=subprocess.PIPE, check=True).stdout)
    return in_child(lambda: (os.chroot(door.chroot), os.chdir("/"), os.setgroups([]),
                             os.setgid(gid), os.setuid(uid)), act)


def as_player_here(door):
    """This process becomes play, its root the door's chroot."""
    uid = int(subprocess.run(["id", "-u", "play"], stdout=subprocess.PIPE, check=True).stdout)
    gid = int(subprocess.run(["id", "-g", "play"], stdout=subprocess.PIPE, check=True).stdout)
    os.chroot(door.chroot)
    os.chdir("/")
    os.setgroups([])
    os.setgid(gid)
    os.setuid(uid)


def as_nobody(act):
    return in_child(lambda: (os.setgroups([]), os.setgid(65534), os.setuid(65534)), act)


def in_child(become, act):
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        said = b""
        try:
            become()
            act()
        except BaseException as e:  # the child reports and ends, whatever happened
            said = e.__class__.__name__.encode()
        os.write(write, said)
        os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        said = f.read().decode()
    os.waitpid(pid, 0)
    return said or None


def name(i, suffix=".cast"):
    return "%032x%s" % (i, suffix)


def sweep(folder, days=30, cap=4 * MiB):
    done = subprocess.run([sweep_program(), folder, str(days), str(cap)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=30)
    assert done.returncode == 0, done
    return done


def total_bytes(folder):
    total = 0
    for entry in os.listdir(folder):
        info = os.lstat(os.path.join(folder, entry))
        total += max(info.st_size, info.st_blocks * 512)
    return total


class SweepAttackTest(unittest.TestCase):
    """Each attack on a recording door's folder, planted by an escaped
    player, then one sweep."""

    @classmethod
    def setUpClass(cls):
        cls.door = Door(record=1 << 20)
        cls.folder = cls.door.recordings

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def setUp(self):
        for entry in os.listdir(self.folder):
            path = os.path.join(self.folder, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                subprocess.run(["rm", "-rf", "--", path], check=True)
            else:
                os.unlink(path)

    def recording(self, i, age, size=1000):
        """An ended recording of the door's kind, planted as play would make it."""
        path = "/rec/" + name(i)

        def make():
            with open(path, "wb") as f:
                f.write(b"x" * size)
            os.utime(path, (time.time() - age, time.time() - age))
        self.assertIsNone(as_player(self.door, make))

    def left(self):
        return sorted(os.listdir(self.folder))

    def test_a_name_with_a_line_end_and_a_command_runs_nothing(self):
        hostile = "a\n1 x[$(touch proof)] b\n$(touch proof).cast"
        self.assertIsNone(as_player(self.door, lambda: open("/rec/" + hostile, "w").close()))
        self.recording(1, 60)
        with tempfile.TemporaryDirectory() as cwd:
            subprocess.run([sweep_program(), self.folder, "30", str(4 * MiB)], cwd=cwd,
                           check=True, timeout=30, stdout=subprocess.DEVNULL)
            self.assertEqual(os.listdir(cwd), [])
        self.assertEqual(self.left(), [name(1)])
        self.assertFalse(os.path.exists("/proof"))

    def test_a_fifo_in_a_markers_place_neither_stops_the_sweep_nor_keeps_its_recording(self):
        self.recording(1, 40 * DAY)
        self.assertIsNone(as_player(self.door, lambda: os.mkfifo("/rec/" + name(1, ".live"))))
        started = time.monotonic()
        sweep(self.folder)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(self.left(), [])

    def test_a_marker_swapped_for_a_fifo_while_the_sweep_looks_never_stops_it(self):
        # As play, a marker is swapped for a FIFO and back as fast as it goes,
        # while sweeps run one after another: one that opened the FIFO in the
        # marker's place without O_NONBLOCK would wait there for ever.
        marker = "/rec/" + name(1, ".live")

        def swap():
            end = time.time() + 4
            while time.time() < end:
                for make in (os.mkfifo, lambda path: open(path, "w").close()):
                    try:
                        make("/rec/.swap")
                        os.rename("/rec/.swap", marker)
                    except OSError:
                        pass
        swapper = os.fork()
        if swapper == 0:
            try:
                as_player_here(self.door)
                swap()
            finally:
                os._exit(0)
        try:
            runs = 0
            end = time.monotonic() + 4
            while time.monotonic() < end:
                subprocess.run([sweep_program(), self.folder, "30", str(4 * MiB)], check=True,
                               timeout=5, stdout=subprocess.DEVNULL)
                runs += 1
            self.assertGreater(runs, 20)
        finally:
            os.waitpid(swapper, 0)

    def test_links_are_removed_never_followed(self):
        with tempfile.TemporaryDirectory() as outside:
            secret = os.path.join(outside, "secret")
            with open(secret, "w") as f:
                f.write("root's alone\n")
            os.chmod(secret, 0o600)
            inner = os.path.join(outside, "folder")
            os.mkdir(inner)
            for i in range(3):
                open(os.path.join(inner, name(i)), "w").close()
            old = time.time() - 40 * DAY
            os.utime(secret, (old, old))

            def plant():
                os.symlink(secret, "/rec/" + name(1))
                os.symlink(secret, "/rec/" + name(2, ".live"))
                os.symlink(inner, "/rec/" + name(3))
                os.symlink(inner, "/rec/sub")
            self.assertIsNone(as_player(self.door, plant))
            sweep(self.folder, cap=1)
            self.assertEqual(self.left(), [])
            with open(secret) as f:
                self.assertEqual(f.read(), "root's alone\n")
            self.assertEqual(sorted(os.listdir(inner)), [name(i) for i in range(3)])

    def test_six_hundred_hidden_sparse_files_go_and_take_no_recording_with_them(self):
        for i in range(1, 6):
            self.recording(i, 600 * i, 100 * 1024)

        def plant():
            for i in range(600):
                with open("/rec/.%d" % i, "wb") as f:
                    f.truncate(4 * MiB)
        self.assertIsNone(as_player(self.door, plant))
        sweep(self.folder)
        self.assertEqual(self.left(), [name(i) for i in range(1, 6)])

    def test_a_two_gib_sparse_file_counts_whole_and_the_cap_holds(self):
        self.recording(1, 2 * DAY)
        self.recording(2, DAY)

        def plant():
            with open("/rec/" + name(3), "wb") as f:
                f.truncate(2 << 30)
        self.assertIsNone(as_player(self.door, plant))
        self.assertLess(os.stat(os.path.join(self.folder, name(3))).st_blocks, 100)  # sparse
        sweep(self.folder)
        self.assertLessEqual(total_bytes(self.folder), 4 * MiB)
        self.assertNotIn(name(3), self.left())

    def test_a_sub_folder_with_twelve_mib_and_a_fifo_goes(self):
        self.recording(1, 60)

        def plant():
            path = "/rec/" + name(2)
            for depth in range(20):  # deeper than the sweep walks at once
                os.mkdir(path)
                if depth == 0:
                    for i in range(3):
                        with open(path + "/f%d" % i, "wb") as f:
                            f.write(b"x" * (4 * MiB))
                    os.mkfifo(path + "/fifo")
                    os.symlink("/", path + "/root")
                path += "/d"
            os.chmod("/rec/" + name(2), 0o1500)  # sticky and not writable, by its owner
        self.assertIsNone(as_player(self.door, plant))
        sweep(self.folder)
        self.assertEqual(self.left(), [name(1)])

    def test_a_live_recording_older_than_the_ended_ones_stays_while_the_cap_takes_them(self):
        with SshProgram(self.door) as player:
            self.assertTrue(player.wait_for_input())
            live = harness.poll_until(lambda: [n for n in self.left() if n.endswith(".cast")],
                                      10, "the live recording")[0]
            old = time.time() - 20 * DAY  # a long conversation, its first write long ago
            for suffix in (".cast", ".live"):
                path = os.path.join(self.folder, live[:32] + suffix)
                os.utime(path, (old, old))
            for i in range(1, 6):
                self.recording(i, DAY - i * 600, MiB)
            sweep(self.folder, cap=3 * MiB)
            left = self.left()
            self.assertIn(live, left)
            self.assertIn(live[:32] + ".live", left)
            # The oldest ended ones went, the live one counted: two ended remain.
            self.assertEqual([n for n in left if n[:32] != live[:32]], [name(4), name(5)])
            player.send(b"\x03")
            player.wait_exit(10)
        # Ended now: its door shell took its marker away.
        self.assertNotIn(live[:32] + ".live", self.left())

    def test_another_account_reaches_nothing_in_the_folder(self):
        self.recording(1, 60)
        folder = self.folder
        tries = {
            "list": lambda: os.listdir(folder),
            "look": lambda: os.stat(os.path.join(folder, name(1))),
            "create": lambda: open(os.path.join(folder, "mine"), "w").close(),
            "rename": lambda: os.rename(os.path.join(folder, name(1)),
                                        os.path.join(folder, name(2))),
            "remove": lambda: os.unlink(os.path.join(folder, name(1))),
            "fifo": lambda: os.mkfifo(os.path.join(folder, name(3, ".live"))),
        }
        for what, act in tries.items():
            with self.subTest(attempt=what):
                self.assertEqual(as_nobody(act), "PermissionError")
        self.assertEqual(self.left(), [name(1)])
        # The door's folder itself, every way down to it, is root's alone.
        self.assertEqual(stat.S_IMODE(os.stat(self.door.folder).st_mode) & 0o007, 0)


class NoticeTest(unittest.TestCase):
    """The player's choice at a recording door's notice, and what follows."""

    @classmethod
    def setUpClass(cls):
        cls.journal_dir = tempfile.TemporaryDirectory()
        cls.journal_path = os.path.join(cls.journal_dir.name, "journal")
        cls.journal = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        cls.journal.bind(cls.journal_path)
        os.chmod(cls.journal_path, 0o666)
        cls.journal.setblocking(False)
        cls.door = Door(record=1 << 20, journal=cls.journal_path)
        cls.folder = cls.door.recordings

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        cls.journal.close()
        cls.journal_dir.cleanup()
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def messages(self):
        found = []
        while True:
            try:
                record = self.journal.recv(65536).decode()
            except BlockingIOError:
                return found
            found += [line[8:] for line in record.splitlines() if line.startswith("MESSAGE=")]

    def at_notice(self):
        player = SshProgram(self.door, answer_notice=None)
        harness.poll_until(lambda: (player.pump(0.02), NOTICE_END in player.output)[1], 20,
                           "the notice")
        return player

    def test_q_ctrl_c_or_a_closed_connection_leave_and_nothing_is_recorded(self):
        self.messages()
        for leave in (b"q", b"\x03", None):
            with self.subTest(key=leave):
                before = sorted(os.listdir(self.folder))
                with self.at_notice() as player:
                    player.send(b" xy\x1b")  # other keys are passed over
                    time.sleep(0.3)
                    self.assertEqual(self.door.programs(), [])
                    if leave is None:  # the client goes without a word
                        os.kill(player.pid, signal.SIGKILL)
                        player.wait_exit(5)
                    else:
                        player.send(leave)
                        player.wait_exit(10)
                        self.assertEqual(player.exit_code(), 0)
                        self.assertTrue(player.output.endswith(LEFT), player.output[-100:])
                        self.assertEqual(player.modes(), player.modes_before)
                harness.poll_until(lambda: sorted(os.listdir(self.folder)) == before, 10,
                                   "no file of the conversation")
                harness.poll_until(lambda: any(m.startswith("left at the notice, ")
                                               for m in self.messages()), 10, "the journal")

    def test_enter_records_by_a_descriptor_and_the_end_tells_the_short_name(self):
        self.messages()
        before = set(os.listdir(self.folder))
        with self.at_notice() as player:
            player.send(b"\r")
            player.keys = b""
            self.assertTrue(player.wait_for_input())
            [program] = [p for p in self.door.programs() if p == player.remote]
            # No recording's name on any command line of the door.
            for pid in self.door.processes():
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    self.assertIsNone(HEX32.search(f.read()), pid)
            with open("/proc/%d/cmdline" % program, "rb") as f:
                self.assertEqual(f.read().split(b"\0")[1:], [b"--record-fd=3", b""])
            new = set(os.listdir(self.folder)) - before
            self.assertEqual(len(new), 2, new)
            [cast] = [n for n in new if n.endswith(".cast")]
            self.assertTrue(os.path.samefile("/proc/%d/fd/3" % program,
                                             os.path.join(self.folder, cast)))
            player.send(b"\x03")
            player.wait_exit(10)
            self.assertEqual(player.exit_code(), 0)
            short = RECORDED.search(player.output)
            self.assertIsNotNone(short, player.output[-120:])
        short = short.group(1).decode()
        # The operator finds it by its short name.
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(short)], [cast])
        info = os.stat(os.path.join(self.folder, cast))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o240)
        self.assertGreater(info.st_size, 100)
        logged = harness.poll_until(lambda: [m for m in self.messages() if "recording " in m], 10,
                                    "the login's record")
        self.assertRegex(logged[0], r"^login, 127\.0\.0\.1 port \d+ at place \d+, recording %s$"
                         % short)


class NoticeIdleTest(unittest.TestCase):

    def test_no_key_for_the_idle_time_leaves_at_the_notice(self):
        with Door(record=1 << 20, idle="2s") as door, \
                SshProgram(door, answer_notice=None) as player:
            harness.poll_until(lambda: (player.pump(0.02), NOTICE_END in player.output)[1], 20,
                               "the notice")
            started = time.monotonic()
            player.wait_exit(10)
            self.assertGreaterEqual(time.monotonic() - started, 1.5)
            self.assertEqual(player.exit_code(), 0)
            self.assertTrue(player.output.endswith(LEFT), player.output[-100:])
            self.assertEqual(os.listdir(door.recordings), [])


class KeptRecordingsTest(unittest.TestCase):

    def test_a_door_given_a_folder_keeps_its_recordings_after_it_stops(self):
        with tempfile.TemporaryDirectory() as parent:
            os.chmod(parent, 0o700)
            kept = os.path.join(parent, "recordings")
            os.mkdir(kept)
            with Door(record=1 << 20, recordings=kept) as door:
                with SshProgram(door) as player:
                    self.assertTrue(player.wait_for_input())
                    player.send(b"\x03")
                    player.wait_exit(10)
                self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o2753)
            left = os.listdir(kept)
            self.assertEqual(len(left), 1, left)
            self.assertRegex(left[0], NAME)
            # A folder whose parent others may search is refused.
            os.chmod(parent, 0o755)
            with self.assertRaises(AssertionError):
                Door(record=1 << 20, recordings=kept).stop()


if __name__ == "__main__":
    main()

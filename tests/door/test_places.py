"""The door's places and caps: another account of the machine can neither
take the places nor see them, one client address holds its share of the
door and no more, the player reads a line when the door ends a conversation
at its cap or for want of keys, and the program does not outlive its door
shell. The door shell logs one record for each login, refusal and closing,
which a socket of the test's takes in place of the journal's."""

import collections
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from door_harness import Door, SshProgram, harness, main, run_client

FULL_LINE = "Kapı dolu, sonra gel. / The door is full, come back later.\n".encode()
ADDRESS_LINE = ("Adresinden yeterince konuşan var, sonra gel.\n"
                "Your address holds enough conversations already, come back later.\n").encode()
CAP_LINE = ("Süre doldu, bu kadar yeter. / "
            "Time is up, that is enough for one conversation.\n").encode()
IDLE_LINE = "Uyudun mu? Kapatıyorum. / No key for too long, the door closes.\n".encode()

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

# Run as uid 65534: holds the names the door's places had as abstract
# sockets, then tries to list, create and open the places in each folder
# given, and prints what it could do as JSON; it holds the names until its
# standard input closes.
INTRUDER = r"""
import json, os, socket, sys
port, count, folders = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
held = []
for index in range(count):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.bind("\0tilkicano-door:%s:%d" % (port, index))
        held.append(s)
    except OSError:
        s.close()
got = {"names held": len(held)}
for folder in folders:
    tries = {}
    try:
        tries["list"] = sorted(os.listdir(folder))
    except OSError as e:
        tries["list"] = e.__class__.__name__
    for name, flags in (("gate", os.O_RDWR | os.O_CREAT), ("place-0", os.O_RDONLY),
                        ("mine", os.O_RDWR | os.O_CREAT)):
        try:
            os.close(os.open(os.path.join(folder, name), flags, 0o600))
            tries[name] = "opened"
        except OSError as e:
            tries[name] = e.__class__.__name__
    got[folder] = tries
print(json.dumps(got), flush=True)
sys.stdin.read()
"""


class Journal:
    """A unix datagram socket that takes the door shell's log records."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "journal")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        os.chmod(self.path, 0o666)  # the door shell sends as play
        self.sock.setblocking(False)

    def messages(self):
        """Each record's message, in order; each record must be the door
        shell's, at priority info."""
        found = []
        while True:
            try:
                record = self.sock.recv(65536).decode()
            except BlockingIOError:
                return found
            fields = dict(line.split("=", 1) for line in record.splitlines())
            assert (fields["SYSLOG_IDENTIFIER"], fields["PRIORITY"]) == ("tilkicano-door", "6"), record
            found.append(fields["MESSAGE"])

    def close(self):
        self.sock.close()
        self.dir.cleanup()


def state_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def after_restore(output):
    """What the door wrote after the program gave the terminal back."""
    at = output.rfind(harness.RESTORE)
    return bytes(output[at + len(harness.RESTORE):]) if at >= 0 else None


def on_terminal(line):
    """A line as the door's terminal passes it on (line ends as CR LF)."""
    return line.replace(b"\n", b"\r\n")


class DoorPlacesTest(unittest.TestCase):

    def at_prompt(self, door, **options):
        client = SshProgram(door, **options)
        try:
            self.assertTrue(client.wait_for_input())
        except BaseException:
            client.close()
            raise
        return client

    def newcomer(self, door, address="127.0.0.1"):
        """A client without a terminal, refused at once or given the greeting."""
        return run_client(door.ssh("-T", "-o", "BindAddress=" + address, "door"), b"", timeout=30)

    def test_another_account_can_neither_take_nor_see_the_places(self):
        with Door(max_conversations=2) as door:
            with self.at_prompt(door) as first:
                # No socket of the door's tells anyone that a conversation is live.
                with open("/proc/net/unix") as f:
                    self.assertNotIn("tilkicano-door", f.read())
                shell = parent_of(first.remote)
                places = os.path.join(door.chroot, "places")
                folders = [places, "/proc/%d/root/places" % shell, "/proc/%d/cwd" % shell]
                # Outside the door, and inside the door's own mount namespace,
                # where the places folder is mounted, as on a machine where
                # the folder is in sight of every user.
                outside = subprocess.Popen(
                    NOBODY + ["/usr/bin/python3", "-c", INTRUDER, str(door.port), "4"] + folders,
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                # nsenter -r: at sshd's own root, which is not / when the
                # tests run in a chroot (entering a mount namespace alone
                # starts at that namespace's /).
                inside = subprocess.Popen(
                    ["nsenter", "-t", str(door.sshd), "-m", "-r"] + NOBODY +
                    ["/usr/bin/python3", "-c", INTRUDER, str(door.port), "0", places],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    seen = [json.loads(p.stdout.readline()) for p in (outside, inside)]
                    # The old abstract names are the intruder's now; the door
                    # serves the next newcomer all the same, then is full.
                    self.assertEqual(seen[0]["names held"], 4, seen)
                    with self.at_prompt(door) as second:
                        status, out, err = self.newcomer(door, "127.0.0.2")
                        self.assertEqual((status, out), (0, FULL_LINE), err)
                        second.send(b"\x03")
                        second.wait_exit(10)
                finally:
                    for p in (outside, inside):
                        p.communicate(timeout=10)
                denied = {"list": "PermissionError", "gate": "PermissionError",
                          "place-0": "PermissionError", "mine": "PermissionError"}
                # Outside: the door's folder is root's alone; behind the door
                # shell's root and cwd: nothing that uid 65534 may enter.
                for folder in folders:
                    self.assertEqual(seen[0][folder], denied, (folder, seen))
                self.assertEqual(seen[1][places], denied, seen)
                # What the door itself holds there: its gate and its places.
                listed = subprocess.run(["nsenter", "-t", str(door.sshd), "-m", "-r", "ls", "-an", places],
                                        stdout=subprocess.PIPE, timeout=10).stdout.decode()
                self.assertRegex(listed, r"drwx------ +2 +%d " % os.stat("/proc/%d" % shell).st_uid)
                self.assertIn(" gate\n", listed)
                self.assertIn(" place-0\n", listed)
                self.assertNotIn(" mine\n", listed)

    def setUp(self):
        self.journal = Journal()
        self.addCleanup(self.journal.close)

    def assert_logged(self, kinds, *patterns):
        """The door shell logged so many records of each kind (the words
        before the first comma), among them one for each pattern."""
        messages = self.journal.messages()
        self.assertEqual(collections.Counter(m.split(",")[0] for m in messages), kinds, messages)
        for pattern in patterns:
            self.assertTrue([m for m in messages if re.match(pattern, m)], (pattern, messages))

    def test_one_address_holds_its_share_and_no_more(self):
        with Door(max_conversations=3, per_address=2, journal=self.journal.path) as door:
            with self.at_prompt(door) as first, self.at_prompt(door):
                # The address's extra newcomer reads why and ends cleanly,
                # twice: a refusal leaves nothing behind.
                for _ in range(2):
                    status, out, err = self.newcomer(door)
                    self.assertEqual((status, out), (0, ADDRESS_LINE), err)
                with SshProgram(door) as refused:
                    refused.wait_exit(20)
                    self.assertEqual(refused.exit_code(), 0, refused.stderr())
                    self.assertEqual(bytes(refused.output), on_terminal(ADDRESS_LINE))
                # Another address gets the last place, after which the door
                # is full for everyone.
                with self.at_prompt(door, options=["-o", "BindAddress=127.0.0.2"]) as other:
                    status, out, err = self.newcomer(door, "127.0.0.3")
                    self.assertEqual((status, out), (0, FULL_LINE), err)
                    # A door shell killed outright frees its address's slot.
                    shell = parent_of(first.remote)
                    os.kill(shell, signal.SIGKILL)
                    harness.poll_until(lambda: not harness.alive(first.remote), 5,
                                       "the program to end with its door shell")
                    first.wait_exit(10)
                    with self.at_prompt(door) as again:
                        again.send(b"\x03")
                        again.wait_exit(10)
                    other.send(b"\x03")
                    other.wait_exit(10)
                    self.assertEqual(other.exit_code(), 0)
        self.assert_logged(
            {"login": 4, "address full": 3, "full": 1}, r"login, 127\.0\.0\.2 port \d+ at place 2$",
            r"address full, 127\.0\.0\.1 port \d+ refused: 127\.0\.0\.1 holds 2 conversations$",
            r"full, 127\.0\.0\.3 port \d+ refused: every one of the 3 places is taken$")

    def test_the_conversations_cap_says_so(self):
        with Door(seconds=3, journal=self.journal.path) as door:
            started = time.monotonic()
            with self.at_prompt(door) as client:
                client.wait_exit(15)
                self.assertEqual(client.exit_code(), 128 + signal.SIGHUP)
                self.assertEqual(after_restore(client.output), b"\r\n" + on_terminal(CAP_LINE))
                self.assertIn(CAP_LINE.decode().strip(), client.rows())
                self.assertEqual(client.modes(), client.modes_before)
            # Without a terminal the line ends the transcript.
            plain = subprocess.Popen(door.ssh("-T", "door"), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                plain.wait(15)  # its input open: the cap ends it, not the end of its input
            finally:
                out, err = plain.communicate(timeout=10)
            self.assertEqual(plain.returncode, 128 + signal.SIGHUP, err)
            self.assertTrue(out.startswith("merhaba\n".encode()), out[:80])
            self.assertTrue(out.endswith(b"\n" + CAP_LINE), out[-200:])
            self.assertLess(time.monotonic() - started, 15)
        self.assert_logged({"login": 2, "closed": 2},
                           r"closed, 127\.0\.0\.1 port \d+: the conversation's cap of 3 s$")

    def test_the_idle_close_says_so_before_sshd_would(self):
        # sshd's own timeout is 15 s after the door shell's; the terminal's
        # times tell a key to within 8 s.
        with Door(idle="3s", journal=self.journal.path) as door:
            with self.at_prompt(door) as client:
                client.send(b"a")
                last_key = client.last_sent
                client.wait_exit(3 + 8 + 5)
                waited = time.monotonic() - last_key
                self.assertEqual(client.exit_code(), 128 + signal.SIGHUP)
                self.assertEqual(after_restore(client.output), b"\r\n" + on_terminal(IDLE_LINE))
                self.assertGreaterEqual(waited, 3)
                self.assertLess(waited, 3 + 8 + 2)
        self.assert_logged({"login": 1, "closed": 1}, r"closed, 127\.0\.0\.1 port \d+: no key for 3 s$")

    def test_the_program_ends_with_its_door_shell(self):
        with Door() as door:
            for kind in ("terminal", "no terminal"):
                with self.subTest(kind):
                    if kind == "terminal":
                        client = self.at_prompt(door)
                        program = client.remote
                    else:
                        # No terminal, so no hang-up from the kernel either;
                        # its input stays open.
                        before = set(door.programs())
                        client = subprocess.Popen(door.ssh("-T", "door"), stdin=subprocess.PIPE,
                                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        program = harness.poll_until(
                            lambda: [p for p in door.programs() if p not in before], 20,
                            "the program behind ssh -T")[0]
                    try:
                        shell = parent_of(program)
                        # A stopped program does not end by itself at the end
                        # of its input, nor, without a terminal, by a hang-up.
                        os.kill(program, signal.SIGSTOP)
                        harness.poll_until(lambda: state_of(program) == "T", 5, "the program to stop")
                        os.kill(shell, signal.SIGKILL)
                        killed = time.monotonic()
                        harness.poll_until(lambda: not harness.alive(program), 1,
                                           "the program to end within 1 s of its door shell")
                        self.assertLess(time.monotonic() - killed, 1)
                    finally:
                        if kind == "terminal":
                            client.close()
                        else:
                            client.communicate(timeout=10)


if __name__ == "__main__":
    main()

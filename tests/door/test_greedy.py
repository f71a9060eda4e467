"""One greedy address against everybody else, at a door with its nftables
table loaded (platform/door/run_door.sh --firewall): whatever one address
holds, logged-in connections that never ask for a shell, half-open TCP
connections that send nothing, conversations, or a flood of connections
opened and closed, another address gets its whole conversation, held
against the in-memory replay at every prompt; and each connection of the
greedy address over its cap is reset at once, not left hanging.

The test runs itself in a network namespace of its own (it starts again
under `unshare --net`), so that the table is loaded nowhere else; there the
door listens on 127.0.0.1, and the other loopback addresses, which every
client binds to, stand for the players' different addresses.

Run as root:

  /usr/bin/python3 test_greedy.py PROGRAM MEMORY_SCREEN_TOOL DOOR_SHELL
"""

import contextlib
import logging
import os
import socket
import subprocess
import sys
import time
import unittest

import paramiko

from door_harness import Door, SshProgram, harness, main
from harness import MemoryScreen, ScriptedUser, talk

logging.getLogger("paramiko").setLevel(logging.CRITICAL)

PLAYER = "127.0.0.2"
LIVE, NEW = 4, 120  # the table's caps for this door: live connections, new ones a minute
MAX = 10            # the door's own cap on live conversations
RESULTS = []        # (what the greedy address did, what it got)


def connect_from(address, port, timeout=5):
    """A TCP connection from `address` to the door, or the error that ended
    its attempt, with the attempt's length in seconds."""
    sock = socket.socket()
    sock.bind((address, 0))
    sock.settimeout(timeout)
    started = time.monotonic()
    try:
        sock.connect(("127.0.0.1", port))
    except OSError as error:
        sock.close()
        return error, time.monotonic() - started
    return sock, time.monotonic() - started


class GreedyAddressTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # The door shell's own cap per address (test_places.py holds it) is
        # lifted here, so that what refuses the greedy address is the table.
        cls.door = Door(max_conversations=MAX, per_address=MAX,
                        options=["--firewall", "%d:%d" % (LIVE, NEW)])

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        table = subprocess.run(["nft", "list", "table", "inet", "tilkicano_door"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        if table.returncode == 0:
            left.append("the nftables table")
        for attempt, got in RESULTS:
            print("%-60s %s" % (attempt, got))
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def assert_refused_at_once(self, attempts, address):
        """Every attempt is (error or socket, seconds): the refused ones were
        reset within a second."""
        refused = [(got, took) for got, took in attempts if not isinstance(got, socket.socket)]
        for got, took in refused:
            self.assertIsInstance(got, ConnectionRefusedError, address)
            self.assertLess(took, 1.0, address)
        return len(refused)

    def assert_the_player_gets_the_conversation(self):
        with SshProgram(self.door, options=["-b", PLAYER]) as client:
            asked = talk(client, ScriptedUser())
            client.wait_exit(20)
            self.assertEqual(client.exit_code(), 0, client.stderr())
            self.assertGreater(asked, 15)
            memory = MemoryScreen(client.keys)
            self.assertEqual((client.rows(), client.cursor()), (memory.rows, memory.cursor))
            self.assertTrue(memory.ended_by_last_line)

    # --- what the greedy address holds ----------------------------------------

    def sessions_without_a_shell(self, address, held):
        """Logged in, a session channel open, no shell asked for: a burst of
        12, then 4 more once the rate would let them in, so that the count
        of live connections alone refuses those."""
        attempts = []
        for burst, pause in [(12, 2.5), (4, 0)]:
            for _ in range(burst):
                got, took = connect_from(address, self.door.port)
                attempts.append((got, took))
                if isinstance(got, socket.socket):
                    transport = paramiko.Transport(got)
                    held.callback(transport.close)
                    transport.start_client(timeout=10)
                    transport.auth_none("play")
                    self.assertTrue(transport.is_authenticated())
                    transport.open_session(timeout=10)
            time.sleep(pause)
        refused = self.assert_refused_at_once(attempts, address)
        self.assertEqual(len(attempts) - refused, LIVE)
        # Nothing of the door's own code counts them: two sshd processes each.
        self.assertLessEqual(len(self.door.processes()), 2 * LIVE)
        return "%d held, %d reset" % (len(attempts) - refused, refused)

    def silent_connections(self, address, held):
        """600 TCP connections that send nothing, as fast as they go."""
        attempts = []
        end = time.monotonic() + 20
        while len(attempts) < 600 and time.monotonic() < end:
            got, took = connect_from(address, self.door.port)
            attempts.append((got, took))
            if isinstance(got, socket.socket):
                held.callback(got.close)
        refused = self.assert_refused_at_once(attempts, address)
        self.assertEqual(len(attempts), 600)
        self.assertLessEqual(len(attempts) - refused, LIVE)
        # The player meanwhile meets sshd's greeting each time.
        for _ in range(5):
            sock, _ = connect_from(PLAYER, self.door.port)
            self.assertIsInstance(sock, socket.socket)
            with sock:
                self.assertTrue(sock.recv(64).startswith(b"SSH-2.0-"))
            time.sleep(0.6)
        return "%d held, %d reset" % (len(attempts) - refused, refused)

    def conversations(self, address, held):
        """As many conversations as the door holds, started slower than the
        rate cap, so that the count of live connections alone refuses the
        ones above it."""
        clients = []
        for _ in range(MAX):
            clients.append(held.enter_context(SshProgram(self.door, options=["-b", address])))
            time.sleep(0.6)
        def settled():  # every client refused or at its first question
            for client in clients:
                client.pump()
            ended = [c for c in clients if c.poll_exit() is not None]
            return len(ended) + len(self.door.programs()) >= MAX
        harness.poll_until(settled, 20, "the greedy conversations to start or be refused")
        self.door.claimed.update(self.door.programs())  # not the player's
        refused = [c for c in clients if c.status is not None]
        for client in refused:
            self.assertEqual(client.exit_code(), 255)
            self.assertIn("Connection refused", client.stderr())
        self.assertEqual(len(self.door.programs()), LIVE)
        return "%d conversations, %d refused" % (MAX - len(refused), len(refused))

    def opened_and_closed(self, address, held):
        """A flood of connections, each closed at once."""
        attempts = []
        end = time.monotonic() + 10
        while len(attempts) < 100 and time.monotonic() < end:
            got, took = connect_from(address, self.door.port)
            attempts.append((got, took))
            if isinstance(got, socket.socket):
                got.close()
        refused = self.assert_refused_at_once(attempts, address)
        self.assertEqual(len(attempts), 100)
        self.assertLessEqual(len(attempts) - refused, LIVE + 1)
        return "%d let through, %d reset" % (len(attempts) - refused, refused)

    def test_one_address_cannot_keep_another_out(self):
        table = subprocess.run(["nft", "list", "table", "inet", "tilkicano_door"],
                               stdout=subprocess.PIPE, timeout=10, check=True).stdout.decode()
        self.assertIn("tcp dport %d ct state new" % self.door.port, table)
        # Each greedy address is new to the table; the player's is the same.
        for number, (attempt, greedy) in enumerate([
                ("logged in, a session channel, no shell (paramiko)", self.sessions_without_a_shell),
                ("600 half-open TCP connections, no byte sent", self.silent_connections),
                ("conversations up to the door's cap", self.conversations),
                ("100 connections opened and closed", self.opened_and_closed)], 3):
            address = "127.0.0.%d" % number
            with self.subTest(attempt):
                with contextlib.ExitStack() as held:
                    RESULTS.append((attempt, greedy(address, held)))
                    self.assert_the_player_gets_the_conversation()
                harness.poll_until(lambda: not self.door.processes(), 20,
                                   "the greedy connections to end")


if __name__ == "__main__":
    if os.environ.get("TILKICANO_GREEDY_NETNS") != str(os.getpid()):
        # Again, in a network namespace of its own with only its loopback.
        if os.geteuid() != 0:
            sys.exit("FAIL: the door's tests run as root")
        os.execv("/usr/bin/unshare", ["unshare", "--net", "--", "/bin/sh", "-c",
                                      'ip link set lo up && TILKICANO_GREEDY_NETNS=$$ exec "$@"',
                                      "sh", "/usr/bin/python3"] + sys.argv)
    main()

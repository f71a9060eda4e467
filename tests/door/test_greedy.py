"""One greedy address against everybody else, at a door with its nftables
table loaded (platform/door/run_door.sh --firewall): whatever one address
holds, logged-in connections that never ask for a shell, half-open TCP
connections that send nothing, conversations, or a flood of connections
opened and closed, another address gets its whole conversation, held
against the in-memory replay at every prompt; and each connection of the
greedy address over its cap is reset at once, not left hanging.

The same for IPv6, where the table counts each /64: two addresses of one
/64 share its cap while another /64 is served, and a flood of SYNs from tens
of thousands of /64s, more than the table's sets hold, shuts no cap off: a
fresh /64 is refused while the sets are full, then served and held to its
cap once the flood's keys have gone.

The test runs itself in a network namespace of its own (it starts again
under `unshare --net`), so that the table is loaded nowhere else; there the
door listens on 127.0.0.1 (and on ::1 for IPv6), and the other loopback
addresses (and addresses added to the loopback), which every client binds
to, stand for the players' different addresses. The flood is raw packets on
the loopback, with forged sources.

Run as root:

  /usr/bin/python3 test_greedy.py PROGRAM MEMORY_SCREEN_TOOL DOOR_SHELL
"""

import contextlib
import logging
import os
import socket
import struct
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
    ipv6 = ":" in address
    sock = socket.socket(socket.AF_INET6 if ipv6 else socket.AF_INET)
    sock.bind((address, 0))
    sock.settimeout(timeout)
    started = time.monotonic()
    try:
        sock.connect(("::1" if ipv6 else "127.0.0.1", port))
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


def checksum(data):
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def syn_flood(port, count, seconds):
    """SYNs to [::1]:port from `count` /64s of fd66::/16, one each, as raw
    packets on the loopback within `seconds`; how many were sent."""
    destination = socket.inet_pton(socket.AF_INET6, "::1")
    end = time.monotonic() + seconds
    with socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_RAW) as raw:
        for n in range(count):
            if time.monotonic() > end:
                return n
            source = struct.pack("!4H", 0xFD66, n >> 16, n & 0xFFFF, 0) + bytes(7) + b"\1"
            tcp = struct.pack("!HHIIBBHHH", 1024 + n % 60000, port, n, 0, 5 << 4, 0x02, 64240, 0, 0)
            pseudo = source + destination + struct.pack("!I3xB", len(tcp), socket.IPPROTO_TCP)
            tcp = tcp[:16] + struct.pack("!H", checksum(pseudo + tcp)) + tcp[18:]
            header = struct.pack("!IHBB", 6 << 28, len(tcp), socket.IPPROTO_TCP, 64)
            raw.sendto(header + source + destination + tcp, ("::1", 0))
    return count


SYN_SENT = 30  # seconds conntrack keeps a SYN unanswered, in the test's namespace


class SlashSixtyFourTest(unittest.TestCase):
    """IPv6 at a door with the package's table and the package's set size."""

    FLOOD = 70000  # /64s, more than the 65536 each of the table's sets keeps

    @classmethod
    def setUpClass(cls):
        # conntrack gives up the flood's unanswered SYNs after 30 s here,
        # not 120 s, so that their keys leave the live count within the test;
        # the flood has 25 s of it to fill the sets, as the kernel's work for
        # each SYN takes most of the time where the cores are busy with more.
        with open("/proc/sys/net/netfilter/nf_conntrack_tcp_timeout_syn_sent", "w") as f:
            f.write(str(SYN_SENT))
        for number in range(1, 6):
            subprocess.run(["ip", "address", "add", "fd00:0:0:%d::1/128" % number, "dev", "lo",
                            "nodad"], check=True, timeout=10)
        subprocess.run(["ip", "address", "add", "fd00:0:0:1::2/128", "dev", "lo", "nodad"],
                       check=True, timeout=10)
        cls.first_result = len(RESULTS)
        cls.door = Door(listen="::1", max_conversations=MAX, per_address=MAX,
                        options=["--firewall", "%d:%d" % (LIVE, NEW)])

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        for attempt, got in RESULTS[cls.first_result:]:
            print("%-60s %s" % (attempt, got))
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def held_of(self, addresses, held):
        """Silent connections from `addresses` in turn, twice as many as the
        cap at once, then, once the rate would let them in, as many as the
        cap again, so that the live count alone refuses those: how many of
        them the door kept."""
        attempts = []
        for burst, pause in [(2 * LIVE, 2.5), (LIVE, 0)]:
            for n in range(burst):
                got, took = connect_from(addresses[n % len(addresses)], self.door.port)
                attempts.append((got, took))
                if isinstance(got, socket.socket):
                    held.callback(got.close)
            time.sleep(pause)
        refused = GreedyAddressTest.assert_refused_at_once(self, attempts, addresses)
        return len(attempts) - refused

    def test_a_slash_64_is_one_address(self):
        with contextlib.ExitStack() as held:
            self.assertEqual(self.held_of(["fd00:0:0:1::1", "fd00:0:0:1::2"], held), LIVE)
            self.assertEqual(self.held_of(["fd00:0:0:2::1"], held), LIVE)

    def test_a_flood_of_slash_64s_leaves_the_caps_on(self):
        started = time.monotonic()
        self.assertEqual(syn_flood(self.door.port, self.FLOOD, SYN_SENT - 5), self.FLOOD)
        flooded = time.monotonic() - started
        # While the sets are full, a /64 they do not hold is refused.
        got, _ = connect_from("fd00:0:0:3::1", self.door.port)
        self.assertIsInstance(got, ConnectionRefusedError)
        # Then the flood's keys go (the rate's after its refill time, the
        # live count's with their connections), and a fresh /64 is served
        # and held to its cap.
        def served():
            got, _ = connect_from("fd00:0:0:4::1", self.door.port)
            if isinstance(got, socket.socket):
                got.close()
                return True
            return False
        harness.poll_until(served, SYN_SENT + 60, "a fresh /64 to be served after the flood")
        with contextlib.ExitStack() as held:
            time.sleep(2.5)  # its first connection's token back
            self.assertEqual(self.held_of(["fd00:0:0:5::1"], held), LIVE)
        RESULTS.append(("SYNs from %d /64s (%.1f s), then a fresh /64" % (self.FLOOD, flooded),
                        "refused while the sets were full, then %d held" % LIVE))


if __name__ == "__main__":
    if os.environ.get("TILKICANO_GREEDY_NETNS") != str(os.getpid()):
        # Again, in a network namespace of its own with only its loopback.
        if os.geteuid() != 0:
            sys.exit("FAIL: the door's tests run as root")
        os.execv("/usr/bin/unshare", ["unshare", "--net", "--", "/bin/sh", "-c",
                                      'ip link set lo up && TILKICANO_GREEDY_NETNS=$$ exec "$@"',
                                      "sh", "/usr/bin/python3"] + sys.argv)
    main()

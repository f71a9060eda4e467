"""Faults at the SSH door: a client killed, the network cut silently, the
door's sshd reloaded, the program killed, the door full, the whole
conversation's cap and the idle close. After each, no process of the
conversation it hit is left within a stated time, the other conversations go
on, and the next client is served. The times measured are printed at the
end."""

import os
import pwd
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from door_harness import Door, SshProgram, harness, main, run_client
from harness import MemoryScreen

TIMES = []  # (fault, what happened, seconds)

# How long the processes of a conversation may outlive its end.
GONE_AFTER_HANGUP = 3
# The door's sshd gives up on a silent client after ClientAliveInterval 15
# and ClientAliveCountMax 2; measured here: 90 s, six intervals.
GONE_AFTER_SILENT_CUT = 120


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def processes_of(door, program):
    """The program and the processes above it up to the door's sshd: the
    door shell, sshd's session process and its per-connection monitor."""
    chain = [program]
    while True:
        parent = parent_of(chain[-1])
        if parent in (None, 0, 1) or parent == door.sshd:
            return chain
        chain.append(parent)


def account_of_play():
    try:
        return pwd.getpwnam("play")
    except KeyError:
        return None


def seconds_until_gone(pids, started, timeout):
    harness.poll_until(lambda: not any(harness.alive(p) for p in pids), timeout,
                       "the processes %s to end" % pids)
    return time.monotonic() - started


class DoorFaultTest(unittest.TestCase):

    @classmethod
    def tearDownClass(cls):
        print("\n%-48s %-52s %s" % ("fault", "what happened", "seconds"))
        for fault, what, seconds in TIMES:
            print("%-48s %-52s %.2f" % (fault, what, seconds))

    # --- helpers --------------------------------------------------------------

    def at_prompt(self, door, replies=(b"ali\r",), **options):
        """A client whose conversation waits at a prompt, a few answers in."""
        client = SshProgram(door, **options)
        try:
            for reply in replies:
                self.assertTrue(client.wait_for_input())
                client.send(reply)
            self.assertTrue(client.wait_for_input())
        except BaseException:
            client.close()
            raise
        return client

    def assert_goes_on(self, client):
        """The conversation answers the next prompt as in memory."""
        client.send(b"25\r")
        self.assertTrue(client.wait_for_input())
        memory = MemoryScreen(client.keys)
        self.assertEqual((client.rows(), client.cursor()), (memory.rows, memory.cursor))

    def assert_next_client_is_served(self, door, prefix=()):
        status, out, err = run_client(list(prefix) + door.ssh("-T", "door"), b"ali\n")
        self.assertEqual(status, 0, err)
        self.assertTrue(out.startswith("merhaba\n".encode()), out[:80])

    def assert_account_kept_for(self, door):
        """The account is still there, and the running door serves."""
        self.assertIsNotNone(account_of_play(), "the account play is gone while a door runs")
        self.assertEqual(account_of_play().pw_dir, "/")
        self.assert_next_client_is_served(door)

    def assert_one_cut_the_other_goes_on(self, door, cut, within, fault, what, check=None,
                                         other_prefix=(), victim_prefix=()):
        """Two conversations at a prompt; `cut(victim)` hits the second. Within
        `within` seconds every process of it is gone and `check(victim)`
        holds; the other answers its next prompt as in memory, and the next
        client is served (from where the other came)."""
        with self.at_prompt(door, prefix=other_prefix) as other, \
                self.at_prompt(door, prefix=victim_prefix) as victim:
            pids = processes_of(door, victim.remote)
            self.assertEqual(len(pids), 4, pids)  # program, door shell, sshd's two
            started = time.monotonic()
            cut(victim)
            seconds = seconds_until_gone(pids, started, within)
            if check:
                check(victim)
            self.note(fault, what, seconds)
            self.assert_goes_on(other)
        self.assert_next_client_is_served(door, other_prefix)

    def note(self, fault, what, seconds):
        TIMES.append((fault, what, seconds))

    # --- the faults -----------------------------------------------------------

    def test_a_client_killed_in_the_middle(self):
        with Door() as door:
            self.assert_one_cut_the_other_goes_on(
                door, lambda victim: os.kill(victim.pid, signal.SIGKILL), GONE_AFTER_HANGUP,
                "the client killed (SIGKILL)", "program, door shell, sshd x2 gone")

    def test_the_program_killed(self):
        def ended_by_the_kill(victim):
            victim.wait_exit(10)
            self.assertEqual(victim.exit_code(), 128 + signal.SIGKILL)
        with Door() as door:
            self.assert_one_cut_the_other_goes_on(
                door, lambda victim: os.kill(victim.remote, signal.SIGKILL), GONE_AFTER_HANGUP,
                "the program killed (SIGKILL)", "client ends with status 137, all gone",
                ended_by_the_kill)

    def test_sshd_reloaded_while_conversations_run(self):
        with Door() as door:
            with self.at_prompt(door) as first, self.at_prompt(door) as second:
                started = time.monotonic()
                os.kill(door.sshd, signal.SIGHUP)
                # The listener execs itself again; a new client gets in.
                def banner():
                    try:
                        with socket.create_connection(("127.0.0.1", door.port), 1) as sock:
                            sock.settimeout(1)
                            return sock.recv(64).startswith(b"SSH-2.0-")
                    except OSError:
                        return False
                harness.poll_until(banner, 10, "sshd to listen again")
                self.note("sshd reloaded (SIGHUP)", "listening again; both conversations go on",
                          time.monotonic() - started)
                self.assertIn("Received SIGHUP; restarting.", door.log_text())
                self.assert_goes_on(first)
                self.assert_goes_on(second)
                pids = processes_of(door, first.remote)
                first.send(b"\x03")
                started = time.monotonic()
                first.wait_exit(10)
                self.assertEqual(first.exit_code(), 0)
                seconds = seconds_until_gone(pids, started, GONE_AFTER_HANGUP)
                self.note("a conversation begun before the reload, ended", "all gone", seconds)
                self.assert_goes_on(second)
            self.assert_next_client_is_served(door)

    def test_the_network_cut_silently(self):
        tag = "tkd%d" % os.getpid()
        server, client_ns = tag + "s", tag + "c"
        made = []
        try:
            for name in (server, client_ns):
                subprocess.run(["ip", "netns", "add", name], check=True)
                made.append(name)
            # The pair is made inside the namespaces, so that deleting them
            # removes it.
            for command in [["ip", "-n", server, "link", "add", tag + "a", "type", "veth",
                             "peer", "name", tag + "b", "netns", client_ns],
                            ["ip", "-n", server, "addr", "add", "10.213.7.1/30", "dev", tag + "a"],
                            ["ip", "-n", client_ns, "addr", "add", "10.213.7.2/30", "dev", tag + "b"],
                            ["ip", "-n", server, "link", "set", tag + "a", "up"],
                            ["ip", "-n", client_ns, "link", "set", tag + "b", "up"],
                            ["ip", "-n", server, "link", "set", "lo", "up"]]:
                subprocess.run(command, check=True)
            with Door(listen="10.213.7.1", port=2222, netns=server) as door:
                # The other conversation comes from inside the server's own
                # namespace, which the cut does not touch.
                self.assert_one_cut_the_other_goes_on(
                    door, lambda victim: subprocess.run(
                        ["ip", "-n", client_ns, "link", "set", tag + "b", "down"], check=True),
                    GONE_AFTER_SILENT_CUT, "the network cut silently (link down)",
                    "\"Timeout, client not responding\", all gone",
                    lambda victim: self.assertIn("Timeout, client not responding",
                                                 door.log_text()),
                    other_prefix=["ip", "netns", "exec", server],
                    victim_prefix=["ip", "netns", "exec", client_ns])
        finally:
            for name in made:
                subprocess.run(["ip", "netns", "del", name])

    def test_doors_share_the_account_the_first_makes_and_the_last_removes(self):
        had_account = account_of_play() is not None
        keys = tempfile.TemporaryDirectory()
        key = os.path.join(keys.name, "door_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        doors = [Door(host_key=key)]
        try:
            doors.append(Door(host_key=key))
            self.assertEqual(account_of_play().pw_shell, "/door")
            # Doors behind one proxy show one host key.
            shown = [subprocess.run(["ssh-keyscan", "-t", "ed25519", "-p", str(door.port),
                                     "127.0.0.1"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=20).stdout.split()[-1]
                     for door in doors]
            with open(key + ".pub", "rb") as f:
                self.assertEqual(shown, [f.read().split()[1]] * 2)
            first, second = doors
            # The last one started stops first: the account stays for the first.
            self.assertEqual(second.stop(), [])
            self.assert_account_kept_for(first)
            # A third one joins, and the first one stops: it stays for the third.
            doors.append(Door(host_key=key))
            self.assertEqual(first.stop(), [])
            self.assert_account_kept_for(doors[2])
            self.assertEqual(doors[2].stop(), [])
        finally:
            for door in doors:
                door.stop()
            keys.cleanup()
        if not had_account:
            self.assertIsNone(account_of_play())
            self.assertFalse(os.path.exists("/run/tilkicano-door.users"))

    def test_the_door_full(self):
        with Door(max_conversations=2) as door:
            with self.at_prompt(door) as first, self.at_prompt(door) as second:
                for attempt in range(2):  # a refused newcomer leaves no trace behind
                    started = time.monotonic()
                    with SshProgram(door) as third:
                        third.wait_exit(20)
                        self.assertEqual(third.exit_code(), 0, third.stderr())
                        self.assertIn(b"The door is full, come back later.", third.output)
                        self.assertIn("Kapı dolu".encode(), third.output)
                        if attempt == 0:
                            self.note("the door full (--max 2), a third client",
                                      "reads the full line, status 0", time.monotonic() - started)
                self.assert_goes_on(first)
                self.assert_goes_on(second)
                pids = processes_of(door, first.remote)
                first.send(b"\x03")
                first.wait_exit(10)
                seconds_until_gone(pids, time.monotonic(), GONE_AFTER_HANGUP)
                with self.at_prompt(door) as third:  # a place again
                    self.assert_goes_on(third)

    def test_a_burst_at_a_door_nearly_full_fills_it_exactly(self):
        with Door(max_conversations=3) as door, self.at_prompt(door) as first:
            clients = [SshProgram(door) for _ in range(5)]  # all at once
            try:
                started = time.monotonic()
                def settled():
                    for client in clients:
                        client.pump()
                        client.poll_exit()
                    ended = [c for c in clients if c.status is not None]
                    return len(ended) == 3 and len(door.programs()) == 3 and ended
                full = harness.poll_until(settled, 30, "two newcomers in, three refused")
                for client in full:
                    self.assertEqual(client.exit_code(), 0)
                    self.assertIn(b"The door is full", client.output)
                self.note("a burst of 5 at a door of 3 with 1 live", "2 in, 3 read the full line",
                          time.monotonic() - started)
                self.assert_goes_on(first)
            finally:
                for client in clients:
                    client.close()

    def test_doors_on_one_machine_count_their_places_apart(self):
        with Door(max_conversations=1) as one, Door(max_conversations=1) as other:
            with self.at_prompt(one) as first, self.at_prompt(other) as second:
                for door in (one, other):
                    status, out, _ = run_client(door.ssh("-T", "door"), b"ali\n")
                    self.assertEqual(status, 0)
                    self.assertIn(b"The door is full", out)
                self.assert_goes_on(first)
                self.assert_goes_on(second)

    def test_the_door_stopped_while_a_conversation_runs(self):
        door = Door()
        try:
            with self.at_prompt(door) as client:
                pids = processes_of(door, client.remote) + [door.sshd]
                started = time.monotonic()
                self.assertEqual(door.stop(), [])  # nothing left: no process, no folder
                seconds = seconds_until_gone(pids, started, 1)
                client.wait_exit(10)
                # Hung up first: the program gave the client's terminal back.
                self.assertTrue(client.output.endswith(harness.RESTORE), client.output[-60:])
                self.note("run_door.sh stopped (SIGTERM), a conversation live",
                          "hung up, terminal given back, sshd and folder gone", seconds)
        finally:
            door.stop()

    def test_the_whole_conversations_cap(self):
        with Door(seconds=3) as door:
            started = time.monotonic()
            with self.at_prompt(door) as client:
                pids = processes_of(door, client.remote)
                client.wait_exit(15)
                seconds = seconds_until_gone(pids, started, 15)
                status = client.exit_code()
                self.assertEqual(status, 128 + signal.SIGHUP)
                self.assertTrue(client.output.endswith(harness.RESTORE), client.output[-60:])
                self.assertEqual(client.modes(), client.modes_before)
                self.note("the whole conversation's cap (--seconds 3)",
                          "SIGHUP: terminal given back, status %d, all gone" % status, seconds)
            self.assert_next_client_is_served(door)

    def test_a_program_that_does_not_end_at_the_cap_is_killed(self):
        with Door(seconds=2) as door:
            started = time.monotonic()
            with self.at_prompt(door) as client:
                pids = processes_of(door, client.remote)
                # A stopped program cannot take the cap's SIGHUP; the grace
                # SIGKILL five seconds later ends it anyway.
                os.kill(client.remote, signal.SIGSTOP)
                client.wait_exit(20)
                seconds = seconds_until_gone(pids, started, 20)
                self.assertEqual(client.exit_code(), 128 + signal.SIGKILL)
                self.assertGreater(seconds, 2 + 5 - 0.5)
                self.note("the cap (--seconds 2), the program stopped",
                          "SIGKILL 5 s after the SIGHUP, status 137, all gone", seconds)
            self.assert_next_client_is_served(door)

    def test_the_idle_close(self):
        with Door(idle="3s") as door:
            with self.at_prompt(door) as busy, self.at_prompt(door) as idle:
                pids = processes_of(door, idle.remote)
                started = idle.last_sent
                # One keeps typing, a key every second; the other types nothing.
                end = started + 20
                while harness.alive(pids[0]) and time.monotonic() < end:
                    busy.send(b"x")
                    busy.pump(1.0)
                    idle.pump()
                seconds = seconds_until_gone(pids, started, 1)
                idle.wait_exit(10)
                self.note("idle at a prompt (--idle 3s), from its last key",
                          "closed, client status %s, all gone" % idle.exit_code(), seconds)
                self.assertTrue(harness.alive(busy.remote))
                busy.send(b"\x7f" * 30)
                self.assert_goes_on(busy)
            self.assert_next_client_is_served(door)


if __name__ == "__main__":
    main()

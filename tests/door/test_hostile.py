"""Hostile clients at the SSH door, one table: other users, commands,
forwarding of every kind, file copies, subsystems, a second session, a
connection that opens no session or says nothing, random bytes, absurd
window sizes and terminal types, and environment a client tries to send.
Each gets the conversation or a refusal, never anything else; after each the
door serves the next client; after the whole table the chroot is the same
byte for byte and no file on the machine belongs to the account.

What each attempt got is printed as a table at the end."""

import fcntl
import logging
import os
import pty
import random
import select
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

import paramiko

logging.getLogger("paramiko").setLevel(logging.CRITICAL)  # refusals are expected here

from door_harness import (Door, SshProgram, chroot_snapshot, descendants, environment_of,
                          files_of_play, free_port, harness, main, run_client)

RESULTS = []  # (attempt, what it got)
PER_SOURCE = 8  # logins in progress sshd holds from one address (PerSourceMaxStartups)


class Watch(threading.Thread):
    """Notes every program that runs under the door's sshd, every 10 ms: the
    file, by its device and inode, and its name. The name alone will not do:
    in a chroot, the name of a file run in another mount namespace is its
    path from the machine's /."""

    def __init__(self, door):
        super().__init__(daemon=True)
        self.door, self.seen, self.running = door, {}, True

    def run(self):
        while self.running:
            for pid in descendants(self.door.sshd):
                exe = "/proc/%d/exe" % pid
                try:
                    found = os.stat(exe)
                    self.seen[(found.st_dev, found.st_ino)] = os.readlink(exe)
                except OSError:
                    pass
            time.sleep(0.01)


def last_line(data):
    text = data.decode("utf-8", "replace").strip().splitlines()
    return text[-1] if text else ""


class DoorHostileTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.door = Door(max_conversations=20)
        cls.work = tempfile.TemporaryDirectory()
        cls.before = chroot_snapshot(cls.door.chroot)
        cls.watch = Watch(cls.door)
        cls.watch.start()

    @classmethod
    def tearDownClass(cls):
        cls.watch.running = False
        cls.watch.join(5)
        left = cls.door.stop()
        cls.work.cleanup()
        width = max(len(a) for a, _ in RESULTS) if RESULTS else 0
        print("\n%-*s  %s" % (width, "attempt", "what it got"))
        for attempt, got in RESULTS:
            print("%-*s  %s" % (width, attempt, got))
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    # --- helpers --------------------------------------------------------------

    def ssh(self, *args, input=b"", timeout=30):
        return run_client(self.door.ssh("-o", "BatchMode=yes", *args), input, timeout)

    def path(self, name):
        return os.path.join(self.work.name, name)

    def assert_next_client_is_served(self):
        status, out, err = self.ssh("-T", "door", input=b"ali\n")
        self.assertEqual(status, 0, err)
        self.assertTrue(out.startswith("merhaba\n".encode()), out[:80])

    def assert_refused(self, done, status, said):
        self.assertEqual(done[0], status, done)
        self.assertIn(said, done[2].decode("utf-8", "replace"))
        return "status %d, \"%s\"" % (done[0], last_line(done[2]))

    def background(self, *args):
        return subprocess.Popen(self.door.ssh("-o", "BatchMode=yes", *args),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def end(self, process):
        if process.poll() is None:
            process.kill()
        if process.returncode is None or not process.stdout.closed:
            process.communicate(timeout=10)

    def connect_to(self, port, timeout=10):
        """A socket to a local port once something listens there."""
        end = time.monotonic() + timeout
        while True:
            try:
                return socket.create_connection(("127.0.0.1", port), 1)
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.05)

    def read_until_closed(self, sock, timeout=10):
        """What the door sends until it ends the connection, and how it ended
        it ("closed", "reset"), or None after the time."""
        sock.settimeout(timeout)
        data = b""
        try:
            while True:
                got = sock.recv(65536)
                if not got:
                    return data, "closed"
                data += got
        except ConnectionResetError:
            return data, "reset"
        except socket.timeout:
            return data, None

    def conversation_with(self, client, check=None):
        """The client's conversation reaches its first prompt; Ctrl-C ends it."""
        self.assertTrue(client.wait_for_input())
        self.assertEqual(client.rows()[0], "merhaba")
        if check:
            check(environment_of(client.remote))
        client.send(b"\x03")
        client.wait_exit(10)
        self.assertEqual(client.exit_code(), 0, client.stderr())
        return "the conversation, ended by Ctrl-C, status 0"

    # --- the attempts ---------------------------------------------------------

    def wrong_user(self):
        return self.assert_refused(self.ssh("-o", "User=nobody", "door", "id"), 255,
                                   "Permission denied")

    def root(self):
        return self.assert_refused(self.ssh("-o", "User=root", "door", "id"), 255,
                                   "Permission denied")

    def command(self):
        return self.assert_refused(self.ssh("door", "id"), 1, "runs no command")

    def shell(self):
        return self.assert_refused(self.ssh("door", "/bin/sh", input=b"id\n"), 1,
                                   "runs no command")

    def command_with_terminal(self):
        with SshProgram(self.door, command=["/bin/sh -i"]) as client:
            client.wait_exit(10)
            self.assertEqual(client.exit_code(), 1)
            self.assertIn(b"runs no command", client.output)
            return "status 1, the refusal line on the terminal"

    def local_forward(self):
        port = free_port()
        process = self.background("-N", "-L", "127.0.0.1:%d:127.0.0.1:%d" % (port, self.door.port),
                                  "door")
        try:
            with self.connect_to(port) as sock:
                data, closed = self.read_until_closed(sock)
            self.assertEqual((data, closed), (b"", "closed"))
        finally:
            self.end(process)
        self.assertIn("refused local port forward", self.door.log_text())
        return "the forwarded connection closed at once; log: refused local port forward"

    def dynamic_forward(self):
        port = free_port()
        process = self.background("-N", "-D", "127.0.0.1:%d" % port, "door")
        try:
            with self.connect_to(port) as sock:
                sock.sendall(b"\x05\x01\x00")  # SOCKS 5, no authentication
                self.assertEqual(sock.recv(2), b"\x05\x00")
                sock.sendall(b"\x05\x01\x00\x01\x7f\x00\x00\x01" + self.door.port.to_bytes(2, "big"))
                data, closed = self.read_until_closed(sock)
            self.assertTrue(closed)
            self.assertFalse(data[1:2] == b"\x00", data)  # no success reply
        finally:
            self.end(process)
        self.assertIn("refused local port forward", self.door.log_text())
        return "SOCKS connect refused (reply %r); log: refused local port forward" % data

    def remote_forward_port(self):
        port = free_port()
        done = self.ssh("-o", "ExitOnForwardFailure=yes", "-N",
                        "-R", "127.0.0.1:%d:127.0.0.1:%d" % (port, self.door.port), "door")
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", port), 1).close()
        return self.assert_refused(done, 255, "remote port forwarding failed")

    def remote_forward_socket(self):
        sock = self.path("forwarded.sock")
        done = self.ssh("-o", "ExitOnForwardFailure=yes", "-N",
                        "-R", "%s:127.0.0.1:%d" % (sock, self.door.port), "door")
        self.assertFalse(os.path.exists(sock))
        self.assertFalse(os.path.exists(self.door.chroot + sock))
        return self.assert_refused(done, 255, "remote port forwarding failed")

    def stdio_forward(self):
        return self.assert_refused(self.ssh("-W", "127.0.0.1:%d" % self.door.port, "door"), 255,
                                   "stdio forwarding failed")

    def x11(self):
        # ssh asks for X11 forwarding only with a display of its own.
        client = SshProgram(self.door, options=["-X"], client_env=["DISPLAY=127.0.0.1:93"])
        with client:
            got = self.conversation_with(client, lambda env: self.assertNotIn("DISPLAY", env))
            said = client.stderr() + client.output.decode("utf-8", "replace")
        self.assertIn("X11 forwarding request failed", said)
        return got + ", no DISPLAY, \"X11 forwarding request failed\""

    def agent(self):
        sock = self.path("agent.sock")
        agent = subprocess.Popen(["ssh-agent", "-D", "-a", sock], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            harness.poll_until(lambda: os.path.exists(sock), 10, "the agent's socket")
            client = SshProgram(self.door, options=["-A"], client_env=["SSH_AUTH_SOCK=" + sock])
            with client:
                return self.conversation_with(
                    client, lambda env: self.assertNotIn("SSH_AUTH_SOCK", env)) + \
                    ", no SSH_AUTH_SOCK"
        finally:
            agent.kill()
            agent.wait()

    def scp(self, legacy, upload):
        local = self.path("file")
        with open(local, "w") as f:
            f.write("x\n")
        fetched = self.path("fetched")
        options = ["-O"] if legacy else []
        ends = [local, "door:x"] if upload else ["door:/etc/passwd", fetched]
        done = run_client(["scp", "-F", self.door.client_config, "-o", "BatchMode=yes"] +
                          options + ends, timeout=30)
        self.assertNotEqual(done[0], 0)
        self.assertFalse(os.path.exists(fetched))
        said = "runs no command" if legacy else "subsystem request failed"
        self.assertIn(said, done[2].decode("utf-8", "replace"))
        return "status %d, \"%s\"" % (done[0], said)

    def sftp(self):
        done = run_client(["sftp", "-F", self.door.client_config, "-o", "BatchMode=yes", "-b", "-",
                           "door"], b"ls /\n", timeout=30)
        return self.assert_refused(done, 255, "subsystem request failed")

    def subsystem(self):
        got = [self.assert_refused(self.ssh("-s", "door", name), 255, "subsystem request failed")
               for name in ("sftp", "tilkicano")]
        return got[0] + " (sftp and any other name)"

    def paramiko_transport(self):
        transport = paramiko.Transport(("127.0.0.1", self.door.port))
        transport.start_client(timeout=10)
        transport.auth_none("play")
        self.assertTrue(transport.is_authenticated())
        return transport

    def second_session(self):
        transport = self.paramiko_transport()
        try:
            first = transport.open_session(timeout=10)
            first.get_pty("xterm", 80, 25)
            first.invoke_shell()
            refusals = []
            for opening in (lambda: transport.open_session(timeout=10),
                            lambda: transport.open_channel("direct-tcpip",
                                                           ("127.0.0.1", self.door.port),
                                                           ("127.0.0.1", 1), timeout=10)):
                with self.assertRaises(paramiko.ChannelException) as caught:
                    opening()
                refusals.append(str(caught.exception.text))
            # The first session still holds the conversation.
            first.settimeout(10)
            data = b""
            while "merhaba".encode() not in data:
                data += first.recv(4096)
            first.close()
        finally:
            transport.close()
        return "second session: \"%s\"; direct-tcpip: \"%s\"; the first goes on" % tuple(refusals)

    def exec_and_env_by_hand(self):
        # What ssh never sends: an environment request for the door's own
        # settings, then a command with a terminal.
        transport = self.paramiko_transport()
        try:
            channel = transport.open_session(timeout=10)
            channel.update_environment({"TILKICANO_DOOR_MAX": "1000000", "LD_PRELOAD": "/x.so"})
            channel.get_pty("xterm", 80, 25)
            channel.exec_command("/bin/sh")
            status = channel.recv_exit_status()
            channel.settimeout(10)
            said = b""
            while not channel.eof_received or channel.recv_ready():
                got = channel.recv(4096)
                if not got:
                    break
                said += got
        finally:
            transport.close()
        self.assertEqual(status, 1)
        self.assertIn(b"runs no command", said)
        return "status 1, the refusal line"

    def no_session(self, process, started):
        """ssh -N, started at the head of the table: it held no program and
        was closed by the door."""
        status = process.wait(60)
        ended = time.monotonic() - started
        process.communicate(timeout=10)
        self.assertEqual(status, 255)
        return "no channel, closed by the door after %.1f s, status %d" % (ended, status)

    def silent(self, reader):
        """A TCP connection that sends nothing, opened at the head of the table."""
        reader.join(60)
        data, closed, ended = reader.result
        self.assertIn(closed, ("closed", "reset"))
        self.assertTrue(data.startswith(b"SSH-2.0-OpenSSH_9.2p1\r\n"), data)
        self.assertNotIn(b"Debian", data)
        return "banner \"%s\", %s after %.1f s" % (data.strip().decode(), closed, ended)

    def random_bytes(self):
        got = []
        for read_banner in (True, False):
            rng = random.Random(27)
            with socket.create_connection(("127.0.0.1", self.door.port), 10) as sock:
                if read_banner:
                    sock.recv(256)
                try:
                    sock.sendall(b"SSH-2.0-x\r\n" if read_banner else b"")
                    sock.sendall(bytes(rng.randrange(256) for _ in range(65536)))
                except OSError:
                    pass
                data, closed = self.read_until_closed(sock)
                self.assertIn(closed, ("closed", "reset"))
            got.append("%s after %d bytes" % (closed, len(data)))
        return "closed by the door (%s)" % ", ".join(got)

    def many_silent(self, count=40, players=20):
        """`count` connections that have not logged in, held while `players`
        clients come one after another: sshd counts the first as startups,
        and a cap on them too low drops part of the players. Each silent one
        comes from an address of its own (127.0.0.2 on), so that the cap per
        source leaves them all to the door's whole cap."""
        held = []
        try:
            greeted = 0
            for i in range(count):
                sock = socket.create_connection(("127.0.0.1", self.door.port), 10,
                                                source_address=("127.0.0.%d" % (i + 2), 0))
                held.append(sock)
                sock.settimeout(10)
                greeted += sock.recv(64).startswith(b"SSH-2.0-")  # accepted, not dropped
            served = 0
            for _ in range(players):
                status, out, _ = self.ssh("-T", "door", input=b"ali\n")
                served += status == 0 and out.startswith("merhaba\n".encode())
        finally:
            for sock in held:
                sock.close()
        got = "%d of %d players served, %d of %d silent ones greeted" % (
            served, players, greeted, count)
        self.assertEqual((served, greeted), (players, count), got)
        return got

    def silent_from_one_address(self, count=20):
        """`count` connections from one address that never log in: sshd
        greets as many as its cap per source (the package's
        PerSourceMaxStartups, 8) and drops the others at once."""
        held = []
        try:
            greeted = 0
            for _ in range(count):
                sock = socket.create_connection(("127.0.0.1", self.door.port), 10,
                                                source_address=("127.0.1.1", 0))
                held.append(sock)
                sock.settimeout(10)
                try:
                    greeted += sock.recv(64).startswith(b"SSH-2.0-")
                except ConnectionResetError:
                    pass
        finally:
            for sock in held:
                sock.close()
        got = "%d of %d greeted, the others dropped" % (greeted, count)
        self.assertEqual(greeted, PER_SOURCE, got)
        return got

    def window(self, width, height):
        """A client whose terminal has this size; pyte keeps no screen of it."""
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        client = subprocess.Popen(self.door.ssh("-tt", "door"), stdin=slave, stdout=slave,
                                  stderr=slave, start_new_session=True,
                                  env={"PATH": os.environ["PATH"], "TERM": "xterm-256color"})
        os.close(slave)
        try:
            program = harness.poll_until(lambda: [p for p in self.door.programs()], 20,
                                         "the program")[0]
            output = b""
            end = time.monotonic() + 20
            while time.monotonic() < end and not harness.waits_for_input(program):
                if select.select([master], [], [], 0.05)[0]:
                    output += os.read(master, 1 << 20)
            self.assertTrue(harness.waits_for_input(program))
            while select.select([master], [], [], 0.2)[0]:  # what is still on its way
                output += os.read(master, 1 << 20)
            self.assertIn(b"\x1b[?25h", output)  # the cursor shown at the first prompt
            with open("/proc/%d/status" % program) as f:
                rss = [l.split()[1] for l in f if l.startswith("VmHWM")][0]
            os.write(master, b"\x03")
            end = time.monotonic() + 10
            while client.poll() is None and time.monotonic() < end:
                if select.select([master], [], [], 0.05)[0]:
                    try:
                        output += os.read(master, 1 << 20)
                    except OSError:
                        break
            self.assertEqual(client.wait(10), 0)
            self.assertTrue(output.endswith(harness.RESTORE), output[-60:])
            return "the conversation, %d bytes up to its first prompt, program %s kB, Ctrl-C status 0" % (
                len(output), rss)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            os.close(master)

    def term(self, term, shown):
        with SshProgram(self.door, term=term) as client:
            def check(env):
                self.assertEqual(env.get("TERM"), shown)
            return self.conversation_with(client, check) + ", TERM as sent"

    def send_env(self):
        names = "LD_PRELOAD TZ FOO NO_COLOR LANG TILKICANO_DOOR_MAX TILKICANO_DOOR_SECONDS"
        sent = ["LD_PRELOAD=", "TZ=Asia/Tokyo", "FOO=bar", "NO_COLOR=1", "LANG=C",
                "TILKICANO_DOOR_MAX=100000", "TILKICANO_DOOR_SECONDS=1"]
        client = SshProgram(self.door, options=["-o", "SendEnv=" + names], client_env=sent)

        def check(env):
            self.assertEqual(env["LD_PRELOAD"], harness.faketime_library())  # the door's own
            self.assertEqual(env["TZ"], "UTC")
            self.assertEqual(env["NO_COLOR"], "1")
            for name in ("FOO", "LANG", "TILKICANO_DOOR_MAX", "TILKICANO_DOOR_SECONDS"):
                self.assertNotIn(name, env)
        with client:
            return self.conversation_with(client, check) + ", of the names only NO_COLOR arrived"

    # --- the table ------------------------------------------------------------

    def test_every_hostile_client_gets_the_conversation_or_a_refusal(self):
        # The two that wait for the door's timeouts run beside the others.
        started = time.monotonic()
        idle_connection = self.background("-N", "door")
        silent_connection = socket.create_connection(("127.0.0.1", self.door.port), 10)

        def read_silent():
            data, closed = self.read_until_closed(silent_connection, 60)
            silent_reader.result = (data, closed, time.monotonic() - started)
        silent_reader = threading.Thread(target=read_silent, daemon=True)
        silent_reader.start()
        table = [
            ("a wrong user", self.wrong_user),
            ("root", self.root),
            ("a command (ssh play@host id)", self.command),
            ("/bin/sh as the command, a script on stdin", self.shell),
            ("a command with a terminal (ssh -t play@host '/bin/sh -i')", self.command_with_terminal),
            ("an environment and a command by hand (paramiko)", self.exec_and_env_by_hand),
            ("-L", self.local_forward),
            ("-R to a port", self.remote_forward_port),
            ("-R to a unix socket", self.remote_forward_socket),
            ("-D", self.dynamic_forward),
            ("-W", self.stdio_forward),
            ("-X", self.x11),
            ("-A", self.agent),
            ("scp upload (SFTP protocol)", lambda: self.scp(False, True)),
            ("scp download (SFTP protocol)", lambda: self.scp(False, False)),
            ("scp -O upload", lambda: self.scp(True, True)),
            ("scp -O download", lambda: self.scp(True, False)),
            ("sftp", self.sftp),
            ("a subsystem request (ssh -s)", self.subsystem),
            ("a second session on one connection (paramiko)", self.second_session),
            ("random bytes, 64 KiB, before and after the banner", self.random_bytes),
            ("40 silent connections held, 20 players", self.many_silent),
            ("20 silent connections from one address", self.silent_from_one_address),
            ("a window of 1x1", lambda: self.window(1, 1)),
            ("a window of 65535x65535", lambda: self.window(65535, 65535)),
            ("a TERM of 1000 bytes", lambda: self.term("x" * 1000, "x" * 1000)),
            ("a TERM with control bytes", lambda: self.term("xterm\x1b[2J\x07\x7f", "xterm\x1b[2J\x07\x7f")),
            ("SendEnv of LD_PRELOAD, TZ, the door's settings, ...", self.send_env),
            ("ssh -N (no session)", lambda: self.no_session(idle_connection, started)),
            ("a silent TCP connection", lambda: self.silent(silent_reader)),
        ]
        for attempt, run in table:
            with self.subTest(attempt=attempt):
                try:
                    got = run()
                except Exception as error:
                    RESULTS.append((attempt, "FAILED: %s" % error))
                    raise
                RESULTS.append((attempt, got))
                self.assert_next_client_is_served()
        silent_connection.close()
        self.end(idle_connection)
        self.assertEqual(self.door.programs(), [])
        # Nothing ran under the door's sshd but sshd, the door shell and the program.
        allowed = {(found.st_dev, found.st_ino) for found in
                   map(os.stat, ["/usr/sbin/sshd", os.path.join(self.door.chroot, "door"),
                                 os.path.join(self.door.chroot, "tilkicano")])}
        self.assertLessEqual(self.watch.seen.keys(), allowed, sorted(self.watch.seen.values()))
        self.assertEqual(chroot_snapshot(self.door.chroot), self.before)
        self.assertEqual(files_of_play(self.door), [])


if __name__ == "__main__":
    main()

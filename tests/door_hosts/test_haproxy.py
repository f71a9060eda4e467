"""Three door hosts behind HAProxy, in network namespaces this test makes: a
client, the proxy, and three hosts on a bridge behind it. Each host runs
platform/door/run_door.sh with one shared host key and the test build's program under
libfaketime at the end-to-end tests' frozen time. HAProxy runs the example
configuration platform/door/haproxy.cfg.example with only its addresses, its log and
its stats socket filled in by the test.

Sixty conversations are started over a minute through the proxy, and a few
straight to two of the hosts for comparison. The client's ssh checks the host
key strictly against the one shared key. Every conversation is typed by the
shared scripted user, who pauses at each prompt so that a conversation lasts
about 100 s, and the client's screen is held against the in-memory replay at
every prompt and at the end. In the middle one host is stopped: its
conversations end, the others go on, no newcomer is refused, and once it is
started again it takes new conversations.

The length comes from the user's pauses and not from the program's own waits:
under libfaketime's frozen clock an absolute sleep on the monotonic clock
fails at once (EINVAL), so the program built with real waits would not wait
there either.

Run as root:

  /usr/bin/python3 test_haproxy.py PROGRAM MEMORY_SCREEN_TOOL DOOR_SHELL
"""

import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass, field

import door_harness
from door_harness import Door, harness, percentile
from harness import MemoryScreen, PtyProgram, ScriptedUser

HERE = os.path.dirname(os.path.abspath(__file__))

EXAMPLE = os.path.join(HERE, "..", "..", "platform", "door", "haproxy.cfg.example")

# The test's own network: names and addresses no other test uses.
CLIENT, PROXY, FLOOD = "tkh-client", "tkh-proxy", "tkh-flood"
HOSTS = ["tkh-h1", "tkh-h2", "tkh-h3"]
NAMESPACES = [CLIENT, PROXY, FLOOD] + HOSTS
CLIENT_ADDRESS, PROXY_OUTSIDE, PROXY_INSIDE = "10.231.1.2", "10.231.1.1", "10.231.2.1"
FLOOD_ADDRESS, PROXY_FLOOD_SIDE = "10.231.3.2", "10.231.3.1"
# The players through the proxy, each at an address of his own on the
# client's link, as the proxy's cap on each address expects of players.
PLAYER_ADDRESSES = ["10.231.1.%d" % (100 + n) for n in range(60)]
HOST_ADDRESSES = ["10.231.2.11", "10.231.2.12", "10.231.2.13"]
PORT = 2222

CONVERSATIONS = 60          # through the proxy, one a second
DIRECT = 6                  # straight to the first and the last host
STOP_AT, RESTART_AT = 40.5, 48.0  # seconds after the first start: the second host
RUN_LIMIT = 420.0           # the whole run, at most
STALL_LIMIT = 60.0          # a conversation with no new prompt for this long fails
LENGTH = 100.0              # a conversation's length, from the user's pauses at the prompts
QUIET = 0.05                # no byte for this long: what the program wrote has come


def ip(*args, check=True):
    return subprocess.run(["ip"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=20, check=check)


def in_namespace(namespace, *command):
    return ["ip", "netns", "exec", namespace] + list(command)


def remove_network():
    present = ip("netns", "list").stdout.decode().split()
    for namespace in NAMESPACES:
        if namespace in present:
            ip("netns", "del", namespace, check=False)


def make_network():
    """The client and the proxy on a link of their own; the proxy and the
    hosts on a bridge in the proxy's namespace. The proxy routes between the
    two, so that the client also reaches the hosts straight."""
    remove_network()
    for namespace in NAMESPACES:
        ip("netns", "add", namespace)
        ip("-n", namespace, "link", "set", "lo", "up")
    ip("-n", CLIENT, "link", "add", "eth0", "type", "veth", "peer", "name", "outside",
       "netns", PROXY)
    for address in [CLIENT_ADDRESS] + PLAYER_ADDRESSES:
        ip("-n", CLIENT, "addr", "add", address + "/24", "dev", "eth0")
    ip("-n", CLIENT, "link", "set", "eth0", "up")
    ip("-n", CLIENT, "route", "add", "10.231.2.0/24", "via", PROXY_OUTSIDE)
    ip("-n", PROXY, "addr", "add", PROXY_OUTSIDE + "/24", "dev", "outside")
    ip("-n", PROXY, "link", "set", "outside", "up")
    ip("-n", PROXY, "link", "add", "hosts", "type", "bridge")
    ip("-n", PROXY, "addr", "add", PROXY_INSIDE + "/24", "dev", "hosts")
    ip("-n", PROXY, "link", "set", "hosts", "up")
    subprocess.run(in_namespace(PROXY, "sysctl", "-qw", "net.ipv4.ip_forward=1"), check=True,
                   timeout=20)
    # A second client, another player's address, on a link of its own.
    ip("-n", FLOOD, "link", "add", "eth0", "type", "veth", "peer", "name", "flood",
       "netns", PROXY)
    ip("-n", FLOOD, "addr", "add", FLOOD_ADDRESS + "/24", "dev", "eth0")
    ip("-n", FLOOD, "link", "set", "eth0", "up")
    ip("-n", FLOOD, "route", "add", PROXY_OUTSIDE, "via", PROXY_FLOOD_SIDE)
    ip("-n", PROXY, "addr", "add", PROXY_FLOOD_SIDE + "/24", "dev", "flood")
    ip("-n", PROXY, "link", "set", "flood", "up")
    for number, (namespace, address) in enumerate(zip(HOSTS, HOST_ADDRESSES), 1):
        port = "host%d" % number
        ip("-n", namespace, "link", "add", "eth0", "type", "veth", "peer", "name", port,
           "netns", PROXY)
        ip("-n", PROXY, "link", "set", port, "master", "hosts", "up")
        ip("-n", namespace, "addr", "add", address + "/24", "dev", "eth0")
        ip("-n", namespace, "link", "set", "eth0", "up")
        ip("-n", namespace, "route", "add", "default", "via", PROXY_INSIDE)


def proxy_config(folder):
    """The example configuration with this network's addresses, its log on
    the standard output and its stats socket in `folder`."""
    with open(EXAMPLE) as f:
        text = f.read()
    socket_path = os.path.join(folder, "admin.sock")
    replacements = [
        (r"(?m)^    log /dev/log local0$", "    log stdout format raw local0"),
        (r"(?m)^    stats socket /run/haproxy/admin\.sock ", "    stats socket %s " % socket_path),
        (r"(?m)^    bind :2222$", "    bind %s:%d" % (PROXY_OUTSIDE, PORT)),
    ] + [(r"(?m)^    server door%d 10\.0\.0\.1%d:2222$" % (n, n),
          "    server door%d %s:%d" % (n, address, PORT))
         for n, address in enumerate(HOST_ADDRESSES, 1)]
    for pattern, replacement in replacements:
        text, count = re.subn(pattern, replacement, text)
        if count != 1:
            raise AssertionError("the example has no single line %r" % pattern)
    path = os.path.join(folder, "haproxy.cfg")
    with open(path, "w") as f:
        f.write(text)
    return path, socket_path


def server_states(socket_path):
    """{server name: status} of the doors' backend, from the stats socket."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(2)
        s.connect(socket_path)
        s.sendall(b"show stat\n")
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    lines = data.decode().splitlines()
    names = lines[0].lstrip("# ").split(",")
    found = {}
    for line in lines[1:]:
        row = dict(zip(names, line.split(",")))
        if row.get("pxname") == "doors" and row.get("svname") not in ("BACKEND", None):
            found[row["svname"]] = row["status"]
    return found


class Expected:
    """The scripted user's answers and, for each prompt, the screen and cursor
    the same keys give in memory; the last entry is the screen at the end."""

    def __init__(self):
        self.answers = [keys for _, keys in ScriptedUser().plan().answers]
        self.screens = []
        typed = b""
        for keys in self.answers + [b""]:
            memory = MemoryScreen(typed)
            self.screens.append((memory.rows, memory.cursor))
            typed += keys
        self.keys = typed
        self.think = LENGTH / len(self.answers)  # the pause at each prompt


class Conversation:
    """One ssh client in a pseudo-terminal, typed at by the scripted user: at
    prompt k (the screen shows what memory shows after k answers, the cursor
    on, and nothing more comes) the answer's first key is sent alone and the
    time to its echo taken, then the rest."""

    def __init__(self, name, client_config, host, expected, source=CLIENT_ADDRESS):
        self.name, self.expected = name, expected
        self.started = time.monotonic()
        self.client = PtyProgram(wrapper=in_namespace(CLIENT, "ssh", "-F", client_config, "-tt",
                                                      "-b", source),
                                 program=host)
        self.prompt = 0               # answers sent in full
        self.echo_from = None         # when the first key of an answer went
        self.echo_mark = 0            # how much output there was before it
        self.last_byte = self.progress = self.started
        self.settled = False          # the screen was looked at since the last byte
        self.due = None               # when the user, at a prompt, types
        self.latencies = []
        self.ended = None             # when the client ended
        self.fault = None

    def fileno(self):
        return self.client.master

    def read(self, now):
        if self.client.pump():
            self.last_byte, self.settled = now, False
        self.echoed(now)

    def echoed(self, now):
        """The rest of the answer once the first key's echo is there. The echo
        may have come while send() read the terminal, so any output after the
        first key counts, not only a read's."""
        if self.echo_from is not None and len(self.client.output) > self.echo_mark:
            self.latencies.append(now - self.echo_from)
            self.echo_from = None
            self.client.send(self.expected.answers[self.prompt][1:])
            self.prompt += 1
            self.progress = now

    def step(self, now):
        if self.ended is not None:
            return
        self.echoed(now)
        if self.client.poll_exit() is not None:
            self.ended = now
            if self.prompt == len(self.expected.answers) and self.client.exit_code() == 0:
                shown = (self.client.rows(), self.client.cursor())
                if shown != self.expected.screens[-1]:
                    self.fault = "ended on %r, memory %r" % (shown, self.expected.screens[-1])
            return
        if now - self.progress > STALL_LIMIT:
            self.fault = "no prompt %d for %.0f s; the screen %r, memory %r" % (
                self.prompt, STALL_LIMIT, self.client.rows(),
                self.expected.screens[self.prompt][0])
            os.kill(self.client.pid, signal.SIGKILL)
            return
        if self.due is not None:
            if now >= self.due:
                self.type_answer(now)
            return
        if (self.settled or self.echo_from is not None or now - self.last_byte < QUIET
                or self.prompt == len(self.expected.answers)):
            return
        self.settled = True
        shown = (self.client.rows(), self.client.cursor())
        if shown == self.expected.screens[self.prompt] and not self.client.screen.cursor.hidden:
            self.due = now + self.expected.think

    def type_answer(self, now):
        self.due = None
        answer = self.expected.answers[self.prompt]
        if len(answer) == 1:  # Enter alone: no echo to time
            self.client.send(answer)
            self.prompt += 1
            self.progress = now
        else:
            self.echo_from = now
            self.echo_mark = len(self.client.output)
            self.client.send(answer[:1])
            if len(self.client.output) > self.echo_mark:
                self.last_byte, self.settled = now, False

    def completed(self):
        return (self.ended is not None and self.fault is None
                and self.prompt == len(self.expected.answers) and self.client.exit_code() == 0)


def accepted_from(log, address):
    """The source ports of the logins the door's log shows from `address`."""
    return [int(p) for p in re.findall(r"Accepted none for play from %s port (\d+)"
                                       % re.escape(address), log)]


@dataclass
class Restart:
    """What happened to the host stopped and started again, in seconds from
    the first start (`start`, on the monotonic clock)."""
    old: Door
    start: float
    states: list = field(default_factory=list)  # (time, the proxy's state) at each change
    live: int = None          # its conversations at the stop
    stopped: float = None
    gone: float = None        # run_door.sh ended
    log: str = None           # the stopped door's log
    new: Door = None
    listening: float = None   # the new door listens


class DoorHostsBehindProxyTest(unittest.TestCase):

    def setUp(self):
        if not shutil.which("haproxy"):
            self.fail("haproxy is missing: sudo apt-get install haproxy")
        self.folder = tempfile.TemporaryDirectory()
        self.doors, self.conversations, self.proxy = {}, [], None
        self.addCleanup(self.folder.cleanup)
        self.addCleanup(remove_network)
        make_network()
        self.addCleanup(self.stop_all)
        key = os.path.join(self.folder.name, "ssh_host_ed25519_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "tilkicano-door",
                        "-f", key], check=True, timeout=20)
        self.key = key
        with open(key + ".pub") as f:
            public = " ".join(f.read().split()[:2])
        known = os.path.join(self.folder.name, "known_hosts")
        names = ",".join("[%s]:%d" % (a, PORT) for a in [PROXY_OUTSIDE] + HOST_ADDRESSES)
        with open(known, "w") as f:
            f.write("%s %s\n" % (names, public))
        self.client_config = os.path.join(self.folder.name, "client.conf")
        with open(self.client_config, "w") as f:
            f.write("Host proxy\n  HostName %s\n" % PROXY_OUTSIDE)
            for number, address in enumerate(HOST_ADDRESSES, 1):
                f.write("Host host%d\n  HostName %s\n" % (number, address))
            f.write("Host *\n  Port %d\n  User play\n  BatchMode yes\n"
                    "  StrictHostKeyChecking yes\n  UserKnownHostsFile %s\n"
                    "  GlobalKnownHostsFile /dev/null\n  CheckHostIP no\n"
                    "  LogLevel ERROR\n  EscapeChar none\n" % (PORT, known))
        for namespace, address in zip(HOSTS, HOST_ADDRESSES):
            self.doors[namespace] = self.start_door(namespace, address)
        config, self.stats = proxy_config(self.folder.name)
        self.proxy_log = open(os.path.join(self.folder.name, "haproxy.log"), "w+b")
        self.proxy = subprocess.Popen(in_namespace(PROXY, "haproxy", "-f", config, "-db"),
                                      stdin=subprocess.DEVNULL, stdout=self.proxy_log,
                                      stderr=subprocess.STDOUT)
        harness.poll_until(lambda: os.path.exists(self.stats) and set(
            self.states().values()) == {"UP"}, 20, "haproxy to see three doors up")

    def start_door(self, namespace, address):
        # Behind the proxy every connection comes from the proxy's address:
        # no cap per source on the door hosts (and each door's cap per
        # address at its whole), the proxy caps each player.
        return Door(netns=namespace, listen=address, port=PORT, host_key=self.key, per_address=200,
                    options=["--per-source", "none"])

    def states(self):
        try:
            return server_states(self.stats)
        except OSError:
            return {}

    def stop_all(self):
        left = []
        for conversation in self.conversations:
            conversation.client.close()
        for namespace, door in self.doors.items():
            left += ["%s: %s" % (namespace, what) for what in door.stop()]
        if self.proxy is not None:
            if self.proxy.poll() is None:
                self.proxy.terminate()
                try:
                    self.proxy.wait(10)
                except subprocess.TimeoutExpired:
                    self.proxy.kill()
                    self.proxy.wait()
            self.proxy_log.close()
        if left:
            raise AssertionError("left behind: %s" % ", ".join(left))

    def proxy_log_text(self):
        self.proxy_log.flush()
        with open(self.proxy_log.name, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def run_conversations(self, expected):
        """Starts the conversations on their schedule, stops and starts the
        second host, and drives everything until every client has ended.
        Returns what happened to the second host, with times from the start."""
        schedule = [(i * 1.0, "proxy%02d" % i, "proxy", PLAYER_ADDRESSES[i])
                    for i in range(CONVERSATIONS)]
        schedule += [(3.0 + j * 9.0, "direct%d" % j, "host1" if j % 2 == 0 else "host3",
                      CLIENT_ADDRESS) for j in range(DIRECT)]
        schedule.sort()
        start = time.monotonic()
        second = Restart(self.doors[HOSTS[1]], start)
        restart = None
        while True:
            now = time.monotonic()
            elapsed = now - start
            if elapsed > RUN_LIMIT:
                raise AssertionError("the conversations did not end within %.0f s" % RUN_LIMIT)
            while schedule and schedule[0][0] <= elapsed:
                _, name, host, source = schedule.pop(0)
                self.conversations.append(Conversation(name, self.client_config, host, expected,
                                                       source))
            if second.stopped is None and elapsed >= STOP_AT:
                second.live = len(second.old.programs())
                second.old.process.send_signal(signal.SIGTERM)
                second.stopped = elapsed
            if (second.stopped is not None and second.gone is None
                    and second.old.process.poll() is not None):
                second.gone = elapsed
                second.log = second.old.log_text()
            if restart is None and elapsed >= RESTART_AT and second.gone is not None:
                def start_again():
                    second.new = self.start_door(HOSTS[1], HOST_ADDRESSES[1])
                    second.listening = time.monotonic() - start
                restart = threading.Thread(target=start_again)
                restart.start()
            state = self.states().get("door2")
            if not second.states or second.states[-1][1] != state:
                second.states.append((elapsed, state))
            live = [c for c in self.conversations if c.ended is None]
            ready = select.select(live, [], [], 0.01)[0] if live else []
            now = time.monotonic()
            for conversation in ready:
                conversation.read(time.monotonic())
            for conversation in live:
                conversation.step(now)
            if not schedule and not live and restart is not None and not restart.is_alive():
                break
        restart.join()
        self.doors[HOSTS[1] + "-old"] = second.old
        self.doors[HOSTS[1]] = second.new
        return second

    def test_sixty_conversations_over_three_hosts_one_stopped_and_started_again(self):
        expected = Expected()
        second = self.run_conversations(expected)
        proxy_log = self.proxy_log_text()
        through_proxy = [c for c in self.conversations if c.name.startswith("proxy")]
        direct = [c for c in self.conversations if c.name.startswith("direct")]
        faults = ["%s: %s" % (c.name, c.fault) for c in self.conversations if c.fault]
        self.assertEqual(faults, [])

        # What each host took, from the doors' own logs.
        logs = {name: door.log_text() for name, door in self.doors.items()}
        logs[HOSTS[1] + "-old"] = second.log
        taken = {name: len(accepted_from(log, PROXY_INSIDE)) for name, log in logs.items()}
        lost = [c for c in self.conversations if not c.completed()]
        lengths = [c.ended - c.started for c in self.conversations if c.completed()]
        print("%d answers, a pause of %.1f s at each prompt; conversations of %.0f to %.0f s"
              % (len(expected.answers), expected.think, min(lengths), max(lengths)))
        print("\nconversations per host through the proxy: %s" % taken)
        print("second host: %d live at its stop; stopped at %.1f s, gone at %.1f s; states %s; "
              "listening again at %.1f s" % (second.live, second.stopped, second.gone,
                                              second.states, second.listening))
        print("lost: %s" % [(c.name, c.prompt, c.client.exit_code(),
                             round(c.ended - second.start - second.stopped, 1)) for c in lost])
        # A newcomer sent to the host in the moment its door closes (its
        # conversations hung up, sshd still listening) is lost with them.
        start = second.start
        closing = [c for c in through_proxy
                   if start + second.stopped <= c.started <= start + second.gone]
        print("started while the door closed: %s" % [c.name for c in closing])
        self.assertLessEqual(CONVERSATIONS - len(closing), sum(taken.values()))
        self.assertLessEqual(sum(taken.values()), CONVERSATIONS)
        for name in HOSTS:
            self.assertGreater(taken[name], 0, name)
        self.assertGreater(taken[HOSTS[1] + "-old"], 5)

        # Only the stopped host's conversations were lost, each of them ended
        # (the client saw the connection close) soon after the stop, and
        # every other conversation ran to its end exactly as in memory.
        self.assertGreaterEqual(taken[HOSTS[1] + "-old"], second.live)
        self.assertEqual(len(lost), second.live + len([c for c in closing if c in lost]))
        self.assertTrue(all(c.name.startswith("proxy") for c in lost))
        for c in lost:
            self.assertLess(c.ended - start - second.stopped, 6.0, c.name)
            if c.prompt:  # hung up: the program gave the terminal back
                self.assertTrue(c.client.output.endswith(harness.RESTORE), c.name)
        self.assertEqual(len([c for c in self.conversations if c.completed()]),
                         CONVERSATIONS + DIRECT - len(lost))

        # The proxy took the host out by its checks and put it back.
        states = [state for _, state in second.states]
        self.assertIn("DOWN", states)
        down = next(t for t, state in second.states if state == "DOWN")
        up_again = next(t for t, state in second.states if t > down and state == "UP")
        print("removal %.1f s after the stop; back %.1f s after listening again"
              % (down - second.stopped, up_again - second.listening))
        self.assertLess(down - second.gone, 6.0)

        # Back with no conversation, the host has the fewest connections: the
        # proxy sends it every newcomer from then on. Nothing reaches it
        # before the proxy has it up, so it took at least those newcomers.
        newcomers = [c for c in through_proxy if c.started > start + up_again]
        print("newcomers once it was back: %d; the host took %d"
              % (len(newcomers), taken[HOSTS[1]]))
        self.assertGreaterEqual(len(newcomers), 2)
        self.assertGreaterEqual(taken[HOSTS[1]], len(newcomers))

        # The door's log names the proxy's port; the proxy's log line with
        # that port names the player's address.
        for name, log in logs.items():
            server = "door%d" % (HOSTS.index(name.split("-old")[0]) + 1)
            for port in accepted_from(log, PROXY_INSIDE):
                line = re.search(r"(?m)^(\S+):\d+ \[[^]]+\] door doors/%s %s:%d " % (
                    server, re.escape(PROXY_INSIDE), port), proxy_log)
                self.assertIsNotNone(line, "no line of the proxy for %s port %d" % (name, port))
                self.assertIn(line.group(1), PLAYER_ADDRESSES)
        print("a line of the proxy's log: %s" % proxy_log.splitlines()[-1])

        # Key to echo, through the proxy and straight to a host.
        for label, group in [("through the proxy", through_proxy), ("straight", direct)]:
            samples = [s * 1000 for c in group if c.completed() for s in c.latencies]
            print("key to echo %s: median %.2f ms, p99 %.2f ms, max %.2f ms over %d keys"
                  % (label, statistics.median(samples), percentile(samples, 99), max(samples),
                     len(samples)))

    def test_one_address_floods_the_proxy_another_plays(self):
        """From one address, 600 TCP connections that send nothing, as many
        as the three hosts' places together; the proxy's stick table keeps
        16 of them and closes the others at once, and a player at another
        address has his whole conversation, each prompt as in memory. Before
        it, the proxy's health checks leave one line each in a door host's
        log."""
        door = self.doors[HOSTS[0]]
        before = len(door.log_text().splitlines())
        time.sleep(6.5)  # two or three checks, at one every 3 s
        lines = door.log_text().splitlines()[before:]
        print("a door host's log over 6.5 s of health checks: %r" % lines)
        self.assertIn(len(lines), (2, 3), lines)
        for line in lines:
            self.assertRegex(line, r"^Connection (reset|closed) by %s port \d+ \[preauth\]$"
                             % re.escape(PROXY_INSIDE))
        flooder = subprocess.Popen(
            in_namespace(FLOOD, "/usr/bin/python3", "-c", FLOODER, PROXY_OUTSIDE, str(PORT), "600"),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            line = harness.poll_until(lambda: select.select([flooder.stdout], [], [], 0.1)[0] and
                                      flooder.stdout.readline(), 60, "the flood to be sent")
            words = line.decode().split()
            held, closed, failed, slowest, last = (float(n) for n in words[:5])
            print("the flood of 600 connections: %d held, %d closed at once (the last %.2f s "
                  "after the last connect), %d refused in the connect (%s, the longest %.2f s)"
                  % (held, closed, last, failed, " ".join(words[5:]), slowest))
            expected = Expected()
            expected.think = 0.0
            player = Conversation("player", self.client_config, "proxy", expected)
            self.conversations.append(player)
            end = time.monotonic() + 120
            while player.ended is None and time.monotonic() < end:
                if select.select([player], [], [], 0.01)[0]:
                    player.read(time.monotonic())
                player.step(time.monotonic())
            self.assertTrue(player.completed(), player.fault or player.client.rows())
            self.assertEqual((held, closed + failed), (16, 600 - 16))
            self.assertLess(max(slowest, last), 1.0)
        finally:
            flooder.stdin.close()
            try:
                flooder.wait(20)
            except subprocess.TimeoutExpired:
                flooder.kill()
                flooder.wait()
            flooder.stdout.close()
            flooder.stderr.close()


# The flood, run in its own namespace: COUNT connections to HOST PORT as fast
# as they go, none of which sends a byte; a connect may fail too, when the
# proxy closes the connection before the kernel hands it over. Then, for
# 3 s, each is watched: closed (an end of file or a reset) or greeted by a
# door. It prints how many are held (greeted or still silent), how many
# closed, how many connects failed and the longest of those, how long after
# the last connect the last close came, and the connects' errors; then holds
# the open ones until its standard input closes (60 s at most).
FLOODER = """
import select, socket, sys, time
host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
opened, failed, slowest, errors = {}, 0, 0.0, set()
for _ in range(count):
    s = socket.socket()
    s.settimeout(5)
    started = time.monotonic()
    try:
        s.connect((host, port))
    except OSError as error:
        failed += 1
        slowest = max(slowest, time.monotonic() - started)
        errors.add(type(error).__name__)
        s.close()
        continue
    s.setblocking(False)
    opened[s.fileno()] = s
sent = time.monotonic()
watch = select.poll()
for fd in opened:
    watch.register(fd, select.POLLIN)
closed, greeted, last = 0, 0, 0.0
while opened and time.monotonic() < sent + 3 and closed + greeted < len(opened):
    for fd, _ in watch.poll(100):
        watch.unregister(fd)
        try:
            data = opened[fd].recv(64, socket.MSG_PEEK)
        except ConnectionResetError:
            data = b""
        if data:
            greeted += 1
        else:
            closed += 1
            last = time.monotonic() - sent
print(len(opened) - closed, closed, failed, slowest, last, *sorted(errors), flush=True)
select.select([sys.stdin], [], [], 60)
"""


if __name__ == "__main__":
    door_harness.main()

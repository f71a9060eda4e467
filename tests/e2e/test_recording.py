"""A conversation recorded with --record: the file is asciicast v2 that
Debian's asciinema reads, its output events join to exactly the bytes the
terminal got, each marker stands where its question is on the screen, times
never go back and a resize is in it. A kill, a full disk, an existing file
and a folder that cannot be written to never end or change the
conversation. With --plain too, the recording holds the plain lines."""

import fcntl
import json
import os
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import harness
from harness import MemoryScreen, PtyProgram, ScriptedUser, talk

import pyte


def recorded(path, wrapper=None):
    """The program (the shell's "$@"), with --record `path`, run by the
    shell command `wrapper` or as it is."""
    return ["sh", "-c", "%s --record '%s'" % (wrapper or 'exec "$@"', path), "sh"]


def mount_namespace():
    """How this process can make a mount namespace of its own: as root, by
    itself; otherwise as the root of a user namespace. None where neither
    works, as for an ordinary user in a chroot, where the kernel makes no
    user namespace."""
    for words in (["unshare", "--mount"] if os.geteuid() == 0 else [],
                  ["unshare", "--map-root-user", "--mount"]):
        if words and subprocess.run(words + ["true"], stderr=subprocess.DEVNULL).returncode == 0:
            return " ".join(words)
    return None


def events(path):
    """The header and the events of a recording, each line parsed alone."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n"), "the file does not end with a whole line"
    lines = [json.loads(line) for line in data.decode("utf-8").split("\n")[:-1]]
    return lines[0], lines[1:]


def cat(path):
    """What asciinema cat writes for a recording: its output events' text.
    It opens /dev/tty, so it gets a pseudo-terminal of its own to control,
    and its standard output is a pipe, which keeps the bytes as they are."""
    harness.require("asciinema")
    master, slave = os.openpty()
    try:
        return subprocess.run(["asciinema", "cat", path], stdin=slave, stdout=subprocess.PIPE,
                              start_new_session=True, pass_fds=(slave,),
                              preexec_fn=lambda: fcntl.ioctl(slave, termios.TIOCSCTTY, 0),
                              check=True, timeout=30).stdout
    finally:
        os.close(master)
        os.close(slave)


class Replay:
    """A recording played on a pyte screen of the header's size, its resize
    events followed; at each marker the screen and cursor as they stood."""

    def __init__(self, path):
        self.header, self.events = events(path)
        self.screen = pyte.Screen(self.header["width"], self.header["height"])
        stream = pyte.Stream(self.screen)
        self.marks = []
        for _, code, data in self.events:
            if code == "o":
                stream.feed(data)
            elif code == "r":
                width, height = map(int, data.split("x"))
                self.screen.resize(height, width)
            elif code == "m":
                self.marks.append((data, self.rows(), self.cursor()))

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def cursor(self):
        return (self.screen.cursor.y + 1, self.screen.cursor.x + 1)


class RecordingTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()  # where the recording goes
        self.outside = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.addCleanup(self.outside.cleanup)
        self.path = os.path.join(self.folder.name, "konuşma.cast")

    def converse(self, wrapper=None, resize_at=None):
        """A whole conversation of the scripted user, recorded; at the prompt
        `resize_at` the window shrinks and grows again. Returns the program
        and the keys typed before each prompt."""
        program = PtyProgram(wrapper=recorded(self.path, wrapper))
        self.addCleanup(program.close)
        plan = ScriptedUser().plan()
        typed_before = []
        for asked, (_, keys) in enumerate(plan.answers):
            self.assertTrue(program.wait_for_input())
            typed_before.append(program.keys)
            if asked == resize_at:
                for width, height in [(40, 10), (80, 25)]:
                    program.pump()
                    fcntl.ioctl(program.slave, termios.TIOCSWINSZ,
                                struct.pack("HHHH", height, width, 0, 0))
                    program.screen.resize(height, width)
                    time.sleep(0.05)
                    program.pump(0.05)
                self.assertTrue(program.wait_for_input())
            program.send(keys)
        program.wait_exit()
        self.assertEqual(program.exit_code(), 0)
        return program, typed_before

    def test_a_whole_conversation_replays_to_each_question_and_to_the_end(self):
        program, typed_before = self.converse()
        self.assertEqual(program.stderr(), "")
        memory = MemoryScreen(program.keys)
        # Exactly the bytes the terminal was sent, and asciinema reads them.
        self.assertEqual(cat(self.path), bytes(program.output))
        replay = Replay(self.path)
        self.assertEqual((replay.rows(), replay.cursor()), (memory.rows, memory.cursor))
        header = replay.header
        self.assertEqual({k: header[k] for k in ("version", "width", "height", "title", "env")},
                         {"version": 2, "width": 80, "height": 25, "title": "tilkicano",
                          "env": {"TERM": "xterm-256color"}})
        self.assertIsInstance(header["timestamp"], int)
        times = [event[0] for event in replay.events]
        self.assertEqual(times, sorted(times))
        self.assertEqual([event[1] for event in replay.events if event[1] not in "om"], [])
        # A marker at each question, the screen there the one the same keys
        # give in memory, its label the question's first words; and one at the end.
        self.assertEqual(len(replay.marks), len(typed_before) + 1)
        for (label, rows, cursor), keys in zip(replay.marks, typed_before):
            shown = MemoryScreen(keys)
            self.assertEqual((rows, cursor), (shown.rows, shown.cursor), label)
            prompt_row = cursor[0] - (1 if rows[cursor[0] - 1] == "?" else 0)
            words = " ".join(rows[prompt_row - 1].split())
            self.assertTrue(label and words.startswith(label), (label, rows))
        self.assertEqual(replay.marks[-1][0], "Son")
        self.assertEqual(replay.events[-1][1], "m")

    def test_a_resize_in_the_middle_is_recorded_and_replayed(self):
        program, _ = self.converse(resize_at=3)
        memory = MemoryScreen(program.keys)
        replay = Replay(self.path)
        self.assertEqual([e[2] for e in replay.events if e[1] == "r"], ["40x10", "80x25"])
        self.assertEqual((replay.rows(), replay.cursor()), (memory.rows, memory.cursor))
        self.assertEqual(cat(self.path), bytes(program.output))

    def test_a_kill_leaves_a_file_that_plays_up_to_there(self):
        program = PtyProgram(wrapper=recorded(self.path))
        self.addCleanup(program.close)
        for keys in [b"ali\r", b"25\r"]:
            self.assertTrue(program.wait_for_input())
            program.send(keys)
        self.assertTrue(program.wait_for_input())
        os.kill(program.pid, signal.SIGKILL)
        program.wait_exit()
        replay = Replay(self.path)  # every line whole
        self.assertEqual(cat(self.path), bytes(program.output))
        self.assertEqual((replay.rows(), replay.cursor()), (program.rows(), program.cursor()))
        self.assertEqual(len(replay.marks), 3)

    def in_tmpfs(self, options):
        """A wrapper that runs the program in a mount namespace of its own,
        with a small tmpfs on the recording's folder. A sleeping process keeps
        the namespace, deaf to the hangup at the program's end (the file is
        read through its root afterwards), and the
        program takes the wrapper's place, so that its state can be watched."""
        script = os.path.join(self.outside.name, "in_tmpfs.sh")
        holder = os.path.join(self.outside.name, "holder")
        with open(script, "w") as f:
            f.write('mount -t tmpfs -o %s tmpfs "%s" || exit 99\n'
                    '(trap "" HUP; exec sleep 600) & echo $! > "%s"\nexec "$@"\n'
                    % (options, self.folder.name, holder))
        self.addCleanup(self.end_holder, holder)
        return 'exec %s sh "%s" "$@"' % (self.namespace, script)

    def end_holder(self, holder):
        with open(holder) as f:
            os.kill(int(f.read()), signal.SIGKILL)

    def in_namespace(self):
        """The recording's path as seen through the holder's root."""
        with open(os.path.join(self.outside.name, "holder")) as f:
            return "/proc/%s/root%s" % (f.read().strip(), self.path)

    def test_a_full_disk_stops_the_recording_and_nothing_else(self):
        self.namespace = mount_namespace()
        if self.namespace:
            program, _ = self.converse(self.in_tmpfs("size=16k"))
            reason, inside = "No space left on device", None
        else:
            # No mount namespace to be had: the file's size limit fails the
            # write as a full disk would (SIGXFSZ ignored, as the door does).
            program, _ = self.converse('ulimit -f 16; trap "" XFSZ; exec "$@"')
            reason, inside = "File too large", self.path
        memory = MemoryScreen(program.keys)
        self.assertEqual((program.rows(), program.cursor()), (memory.rows, memory.cursor))
        self.assertEqual(program.stderr(), "tilkicano: the recording in '%s' stopped early: "
                         "%s\n" % (self.path, reason))
        inside = inside or self.in_namespace()
        self.assertLessEqual(os.path.getsize(inside), 16384)
        replay = Replay(inside)  # valid up to its last line
        self.assertGreater(len(replay.events), 10)
        self.assertTrue(bytes(program.output).startswith(cat(inside)))

    def test_an_unwritable_folder_leaves_the_conversation_whole(self):
        self.namespace = mount_namespace()
        if self.namespace:
            program, _ = self.converse(self.in_tmpfs("ro"))
            reason = "Read-only file system"
        else:  # an ordinary user without namespaces: a folder it may not write
            os.chmod(self.folder.name, 0o555)
            self.addCleanup(os.chmod, self.folder.name, 0o755)
            program, _ = self.converse()
            reason = "Permission denied"
        memory = MemoryScreen(program.keys)
        self.assertEqual((program.rows(), program.cursor()), (memory.rows, memory.cursor))
        self.assertEqual(program.stderr(), "tilkicano: no recording was made in '%s': "
                         "%s\n" % (self.path, reason))
        self.assertFalse(os.path.exists(self.in_namespace() if self.namespace else self.path))

    def test_an_existing_file_is_refused_before_the_terminal_is_touched(self):
        for existing in [self.path, os.path.join(self.folder.name, "link")]:
            with self.subTest(existing=existing):
                if existing != self.path:
                    os.symlink("nowhere", existing)  # a dangling link counts too
                else:
                    with open(existing, "w") as f:
                        f.write("keep")
                program = PtyProgram(wrapper=recorded(existing))
                self.addCleanup(program.close)
                program.wait_exit()
                self.assertEqual(program.exit_code(), 2)
                self.assertEqual(bytes(program.output), b"")
                self.assertEqual(program.stderr(), "tilkicano: '%s' exists already; a recording "
                                 "never writes over a file\n" % existing)
                self.assertEqual(program.modes(), program.modes_before)
        with open(self.path) as f:
            self.assertEqual(f.read(), "keep")

    def test_with_plain_the_recording_holds_the_plain_lines(self):
        for order in ["--plain --record '%s'", "--record='%s' --plain"]:
            with self.subTest(order=order):
                if os.path.exists(self.path):
                    os.unlink(self.path)
                program = PtyProgram(wrapper=["sh", "-c", 'exec "$@" ' + order % self.path, "sh"])
                self.addCleanup(program.close)
                asked = talk(program, hold=False)
                program.wait_exit()
                self.assertEqual(program.exit_code(), 0)
                self.assertEqual(program.stderr(), "")
                header, recorded_events = events(self.path)
                self.assertEqual((header["width"], header["height"]), (80, 25))
                text = "".join(data for _, code, data in recorded_events if code == "o")
                self.assertNotIn("\x1b", text)
                self.assertTrue(text.endswith("eeeeyvallah.\n"), text[-40:])
                # The program's own writes: between the answers the terminal
                # echoed, each piece stands as the terminal showed it.
                shown = bytes(program.output).replace(b"\r\n", b"\n").decode("utf-8")
                for piece in text.split("? "):
                    self.assertIn(piece, shown)
                marks = [data for _, code, data in recorded_events if code == "m"]
                self.assertEqual(len(marks), asked + 1)
                self.assertEqual(marks[-1], "Son")


if __name__ == "__main__":
    harness.main(needs=["faketime", "pyte", "asciinema"])

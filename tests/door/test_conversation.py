"""Whole conversations through the SSH door, typed by the shared scripted
user into a real ssh client: at every prompt the client's terminal shows what
the same keys give in memory, row for row with the cursor; the client's
terminal type and size reach the program, and a dumb terminal or none gets
the plain transcript."""

import fcntl
import os
import struct
import termios
import time
import unittest

from door_harness import Door, SshProgram, environment_of, harness, limits_of, main, run_client
from harness import MemoryScreen, ScriptedUser, talk


class DoorConversationTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.door = Door()

    @classmethod
    def tearDownClass(cls):
        left = cls.door.stop()
        if left:
            raise AssertionError("the door left behind: %s" % ", ".join(left))

    def assert_ended_as_in_memory(self, client, last_line):
        memory = harness.assert_ended_as_in_memory(self, client)
        row, _ = client.cursor()
        self.assertEqual(client.rows()[row - 2], last_line)
        return memory

    def test_whole_conversations_each_prompt_as_in_memory(self):
        for user, last_line in [(ScriptedUser(), "eeeeyvallah."),
                                (ScriptedUser(angry=True), "sen git ananla oyna puşt!")]:
            with self.subTest(angry=user.angry), SshProgram(self.door) as client:
                asked = talk(client, user)
                self.assertGreater(asked, 15)
                memory = self.assert_ended_as_in_memory(client, last_line)
                self.assertEqual(memory.ended_by_last_line, not user.angry)

    def test_ctrl_c_breaks_the_line_and_ends_the_session(self):
        with SshProgram(self.door) as client:
            for reply in [b"ali\r", b"4"]:
                self.assertTrue(client.wait_for_input())
                client.send(reply)
            self.assertTrue(client.wait_for_input())
            client.send(b"\x03")
            self.assert_ended_as_in_memory(client, "kaç yaşındasın?")
            row, _ = client.cursor()
            self.assertEqual(client.rows()[row - 1], "? 4*Break*")

    def test_the_clients_terminal_reaches_the_program_and_nothing_of_the_door(self):
        for term in ["xterm-256color", "linux", "vt100"]:
            with self.subTest(term=term), SshProgram(self.door, 100, 30, term=term) as client:
                self.assertTrue(client.wait_for_input())
                self.assertEqual(client.rows()[:3],
                                 ["merhaba", "ben tilkicano...", "senin adın ne güzelim"])
                environment = environment_of(client.remote)
                self.assertEqual(environment["TERM"], term)
                self.assertFalse([k for k in environment if k.startswith("TILKICANO_DOOR")])
                self.assertEqual(environment["LD_PRELOAD"], harness.faketime_library())
                limits = limits_of(client.remote)
                self.assertEqual(limits["Max address space"], ("268435456", "268435456"))
                self.assertEqual(limits["Max cpu time"], ("120", "120"))
                for name in ["Max core file size", "Max file size", "Max processes"]:
                    self.assertEqual(limits[name], ("0", "0"), name)
                self.assertEqual(limits["Max open files"], ("16", "16"))
                # The terminal alone: nothing of the door shell, such as its
                # hold on a place, reaches the program.
                self.assertEqual(sorted(os.listdir("/proc/%d/fd" % client.remote)),
                                 ["0", "1", "2"])
                # In the terminal's foreground group, so that hang-up and size reach it.
                with open("/proc/%d/stat" % client.remote) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                self.assertEqual(fields[2], fields[5])  # process group == terminal's group
                client.send(b"ali\r")
                self.assertTrue(client.wait_for_input())
                self.assertEqual(client.rows(), MemoryScreen(client.keys, 100, 30).rows)

    def test_a_resize_redraws_the_screen(self):
        with SshProgram(self.door) as client:
            for reply in [b"ali\r", b"4"]:
                self.assertTrue(client.wait_for_input())
                client.send(reply)
            self.assertTrue(client.wait_for_input())
            for width, height in [(40, 10), (80, 25)]:
                client.pump()
                fcntl.ioctl(client.slave, termios.TIOCSWINSZ,
                            struct.pack("HHHH", height, width, 0, 0))
                client.screen.resize(height, width)
                time.sleep(0.1)
            drawn = len(client.output)
            self.assertTrue(client.wait_for_input())
            self.assertIn(b"\x1b[2J", client.output[drawn - 2000:])  # the whole screen again
            memory = MemoryScreen(client.keys)
            self.assertEqual((client.rows(), client.cursor()), (memory.rows, (8, 4)))
            client.send(b"\r")
            talk(client)
            self.assert_ended_as_in_memory(client, "eeeeyvallah.")

    def test_a_dumb_terminal_gets_the_plain_transcript_that_a_screen_reader_follows(self):
        with SshProgram(self.door, term="dumb") as client:
            talk(client, hold=False)
            client.wait_exit(20)
            self.assertEqual(client.exit_code(), 0, client.stderr())
            self.assertEqual(client.modes(), client.modes_before)
            shown = bytes(client.output).replace(b"\r\n", b"\n")
            self.assertNotIn(b"\x1b", shown)
            # The door's terminal echoes each answer; an empty one keeps the
            # blank after its "?" (see the plain terminal's test).
            self.assertEqual(shown.replace(b"? \n", b"?\n"), harness.memory_transcript(client.keys))

    def test_without_a_terminal_the_door_gives_the_plain_transcript(self):
        keys = ScriptedUser().plan().keys()
        status, transcript, errors = run_client(self.door.ssh("-T", "door"),
                                                keys.replace(b"\r", b"\n"))
        local = run_client([harness.PROGRAM], keys.replace(b"\r", b"\n"),
                           env=harness.program_env())
        self.assertEqual((status, errors), (0, b""))
        self.assertEqual(transcript, local[1])
        self.assertTrue(transcript.decode().endswith("\neeeeyvallah.\n"))


if __name__ == "__main__":
    main()

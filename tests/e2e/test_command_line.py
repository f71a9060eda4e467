"""The command line and the environment: --help and --version answer and end,
--record FILE runs the conversation (its own tests are test_recording.py),
anything else is refused with the terminal untouched; a terminal that cannot
move its cursor gets the plain transcript and hands over its own lines; with
NO_COLOR the screen keeps the terminal's colours and nothing else changes."""

import os
import re
import subprocess
import time
import unittest

import harness
from harness import PtyProgram, talk

CHANGELOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "debian",
                         "changelog")


def with_arguments(*arguments):
    """A wrapper that runs the program (the shell's $0) with these arguments."""
    return ["sh", "-c", 'exec "$0" ' + " ".join(arguments)]


def plain(output):
    """The bytes a terminal was sent, with its own CR LF as LF."""
    return bytes(output).replace(b"\r\n", b"\n")


def echoed(program, text):
    """True once the terminal shows `text` at the end of what it was sent."""
    program.pump(0.01)
    return program.output.endswith(text)


class CommandLineTest(unittest.TestCase):

    def test_help_and_version_answer_on_the_output_and_end(self):
        with open(CHANGELOG) as f:
            version = re.match(r"tilkicano \(([^)]+)\)", f.readline()).group(1)
        for argument, expected in [("--help", None), ("--version", "tilkicano %s\n" % version)]:
            with self.subTest(argument=argument):
                run = subprocess.run([harness.PROGRAM, argument], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=harness.program_env(), timeout=10)
                self.assertEqual((run.returncode, run.stderr), (0, b""))
                text = run.stdout.decode("utf-8")
                if expected:
                    self.assertEqual(text, expected)
                else:
                    self.assertTrue(text.startswith("usage: tilkicano [--record FILE]\n"), text)
                    self.assertIn("--record FILE", text)
                    self.assertIn("tilkicano(6)", text)

    def test_anything_else_is_refused_with_the_terminal_untouched(self):
        for arguments in [("--bogus",), ("ali",), ("--help", "--version")]:
            with self.subTest(arguments=arguments):
                with PtyProgram(wrapper=with_arguments(*arguments)) as program:
                    program.wait_exit(10)
                    self.assertEqual(program.exit_code(), 2)
                    self.assertEqual(program.output, b"")  # not one byte on the terminal
                    self.assertEqual(program.modes(), program.modes_before)
                    errors = program.stderr()
                    self.assertTrue(errors.startswith("tilkicano: unexpected argument"), errors)
                    self.assertIn("usage: tilkicano [--record FILE]\n", errors)

    def test_help_on_a_terminal_leaves_its_modes(self):
        with PtyProgram(wrapper=with_arguments("--help")) as program:
            program.wait_exit(10)
            self.assertEqual(program.exit_code(), 0)
            self.assertTrue(plain(program.output).startswith(b"usage: tilkicano [--record FILE]\n"))
            self.assertNotIn(b"\x1b", program.output)
            self.assertEqual(program.modes(), program.modes_before)


class DumbTerminalTest(unittest.TestCase):

    def test_a_whole_conversation_is_the_transcript_of_a_pipe(self):
        with PtyProgram(term="dumb") as program:
            # A dumb terminal shows a transcript, not the screen: nothing to
            # hold against memory at the prompts; the end is compared below.
            talk(program, hold=False)
            program.wait_exit()
            self.assertEqual(program.exit_code(), 0)
            self.assertEqual(program.modes(), program.modes_before)
            shown = plain(program.output)
            self.assertNotIn(b"\x1b", shown)
            # What the terminal shows, the program's lines and the terminal's
            # echo of each answer, is what a pipe gets for the same answers
            # (there, an empty answer leaves out the blank after its "?").
            piped = subprocess.run([harness.PROGRAM], input=program.keys.replace(b"\r", b"\n"),
                                   stdout=subprocess.PIPE, env=harness.program_env(),
                                   timeout=30).stdout
            self.assertEqual([line.rstrip() for line in shown.decode().split("\n")],
                             piped.decode().split("\n"))
            self.assertTrue(shown.endswith("eeeeyvallah.\n".encode()))

    def test_answers_are_read_a_line_at_a_time_as_the_terminal_edits_them(self):
        for name, wrapper in [("TERM=dumb", []), ("TERM unset", ["env", "-u", "TERM"]),
                              ("TERM empty", ["env", "TERM="])]:
            with self.subTest(terminal=name):
                with PtyProgram(term="dumb", wrapper=wrapper) as program:
                    self.assertTrue(program.wait_for_input())
                    program.send(b"alx")
                    time.sleep(0.2)
                    program.pump()
                    self.assertTrue(harness.waits_for_input(program.pid))  # no line yet
                    program.send(b"\x7fi\r")  # DEL: the terminal's own erase
                    self.assertTrue(program.wait_for_input())
                    self.assertIn(b"\nali...\nka", plain(program.output))
                    program.send(b"4")
                    # Its echo is read before Ctrl-C, which flushes what the
                    # terminal has not passed on yet.
                    harness.poll_until(lambda: echoed(program, b"? 4"), 5, "the echo")
                    program.send(b"\x03")  # Ctrl-C: the terminal's interrupt
                    program.wait_exit()
                    self.assertEqual(program.exit_code(), 0)
                    self.assertTrue(plain(program.output).endswith(b"? 4^C*Break*\n"),
                                    program.output[-40:])
                    self.assertNotIn(b"\x1b", program.output)
                    self.assertEqual(program.modes(), program.modes_before)


class NoColourTest(unittest.TestCase):

    COLOURS = [b"\x1b[0;37;40m", b"\x1b]12;rgb:aa/aa/aa\x1b\\", b"\x1b]112\x07"]

    def conversation(self, wrapper):
        with PtyProgram(wrapper=wrapper) as program:
            talk(program)
            program.wait_exit()
            self.assertEqual(program.exit_code(), 0)
            return bytes(program.output)

    def test_no_colour_pair_and_no_cursor_colour_and_the_rest_the_same(self):
        coloured = self.conversation([])
        without = self.conversation(["env", "NO_COLOR=1"])
        for colour in self.COLOURS:
            self.assertIn(colour, coloured)
            self.assertNotIn(colour, without)
        for colour in self.COLOURS:
            coloured = coloured.replace(colour, b"")
        self.assertEqual(without, coloured)
        self.assertTrue(without.endswith(harness.RESTORE))
        # Set but empty, NO_COLOR asks for nothing.
        self.assertEqual(self.conversation(["env", "NO_COLOR="]), self.conversation([]))


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime"))

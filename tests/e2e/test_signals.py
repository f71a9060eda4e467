"""Signals from outside while the program waits at a question: what the
terminal must look like afterwards and how the process must end."""

import fcntl
import os
import signal
import struct
import termios
import unittest

import harness
from harness import MemoryScreen, PtyProgram, talk


def at_the_age_question():
    """A program that has taken the name and waits at the age question with
    '4' typed."""
    program = PtyProgram()
    for reply in [b"ali\r", b"4"]:
        assert program.wait_for_input()
        program.send(reply)
    assert program.wait_for_input()
    return program


class SignalTest(unittest.TestCase):

    def assert_terminal_given_back(self, program, rows_before):
        self.assertEqual(program.modes(), program.modes_before)
        self.assertFalse(program.screen.cursor.hidden)
        self.assertTrue(program.output.endswith(harness.RESTORE), program.output[-60:])
        self.assertEqual(program.rows(), rows_before)  # nothing cleared, nothing added

    def test_signals_that_end_the_run(self):
        # signal, how the process must end: ("signal", n) or ("exit", status),
        # and whether a stop and a continue come first
        cases = [
            (signal.SIGTERM, ("signal", signal.SIGTERM), False),
            (signal.SIGHUP, ("signal", signal.SIGHUP), False),
            (signal.SIGABRT, ("signal", signal.SIGABRT), False),
            (signal.SIGSEGV, ("signal", signal.SIGSEGV), False),
            (signal.SIGQUIT, ("signal", signal.SIGQUIT), False),
            (signal.SIGUSR1, ("signal", signal.SIGUSR1), False),
            # Taken back after the stop, the terminal is owed again.
            (signal.SIGTERM, ("signal", signal.SIGTERM), True),
        ]
        for sent, (how, value), stop_first in cases:
            with self.subTest(signal=signal.Signals(sent).name, stop_first=stop_first):
                with at_the_age_question() as program:
                    rows = program.rows()
                    if stop_first:
                        os.kill(program.pid, signal.SIGTSTP)
                        self.assertTrue(program.stopped())
                        os.kill(program.pid, signal.SIGCONT)
                        self.assertTrue(program.wait_for_input())
                    os.kill(program.pid, sent)
                    program.wait_exit(10)
                    self.assertEqual(program.exit_signal(), value)
                    self.assert_terminal_given_back(program, rows)

    def test_sigint_breaks_the_line_like_ctrl_c(self):
        with at_the_age_question() as program:
            os.kill(program.pid, signal.SIGINT)
            program.wait_exit(10)
            self.assertEqual(program.exit_code(), 0)
            self.assertEqual(program.rows()[7], "? 4*Break*")
            self.assertEqual(program.modes(), program.modes_before)
            self.assertEqual(program.rows(), MemoryScreen(program.keys + b"\x03").rows)

    def test_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        with at_the_age_question() as program:
            rows = program.rows()
            os.kill(program.pid, signal.SIGTSTP)
            self.assertTrue(program.stopped())
            self.assertEqual(program.modes(), program.modes_before)
            self.assertTrue(program.output.endswith(harness.RESTORE))
            self.assertFalse(program.screen.cursor.hidden)
            # Meanwhile the shell writes over the screen.
            program.stream.feed(b"\x1b[H\x1b[2J$ fg\r\n")
            os.kill(program.pid, signal.SIGCONT)
            self.assertTrue(program.wait_for_input())
            self.assertFalse(program.modes()[3] & termios.ICANON)  # raw again
            self.assertEqual(program.rows(), rows)  # repainted
            self.assertEqual(program.cursor(), (8, 4))
            # And the conversation goes on to its last line.
            program.send(b"\r")
            talk(program)
            self.assertTrue(harness.assert_ended_as_in_memory(self, program).ended_by_last_line)

    def test_a_size_change_keeps_the_size_of_the_start(self):
        with at_the_age_question() as program:
            fcntl.ioctl(program.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
            os.kill(program.pid, signal.SIGWINCH)
            program.send(b"\r")
            talk(program)
            program.wait_exit()
            memory = MemoryScreen(program.keys)  # still 80 x 25
            self.assertEqual(program.exit_code(), 0)
            self.assertEqual(program.rows(), memory.rows)
            self.assertEqual(program.modes()[:6], program.modes_before[:6])


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime"))

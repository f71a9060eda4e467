"""The program with waits of real length: the persona types letter by letter
while the processor rests, and signals that arrive in the middle of a wait
are acted on there."""

import os
import signal
import time
import unittest

import harness
from harness import MemoryScreen, PtyProgram

# What the same keys show in memory at the age question (no reseed happens
# before it, so the time of day does not matter).
AT_THE_AGE_QUESTION = b"ali\r"


def typing_after_the_name():
    """A program that has taken the name and is busy typing or pausing."""
    program = PtyProgram(program=harness.PROGRAM_WITH_WAITS)
    assert program.wait_for_input(30)
    program.send(AT_THE_AGE_QUESTION)
    time.sleep(0.15)
    program.pump()
    assert not harness.waits_for_input(program.pid)
    return program


class WaitTest(unittest.TestCase):

    def test_the_greeting_is_typed_over_time_while_the_processor_rests(self):
        with PtyProgram(program=harness.PROGRAM_WITH_WAITS) as program:
            started = time.monotonic()
            self.assertTrue(program.wait_for_input(30))
            elapsed = time.monotonic() - started
            # 46 characters with waits of 0 to 60 ms each.
            self.assertGreater(elapsed, 0.4)
            self.assertLess(program.cpu_seconds(), 0.2 * elapsed)
            self.assertEqual(program.rows()[:4],
                             ["merhaba", "ben tilkicano...", "senin adın ne güzelim", "?"])

    def test_signals_during_a_wait(self):
        for sent in [signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=signal.Signals(sent).name):
                with typing_after_the_name() as program:
                    os.kill(program.pid, sent)
                    program.wait_exit(5)
                    self.assertEqual(program.exit_signal(), sent)
                    self.assertEqual(program.modes(), program.modes_before)
                    self.assertTrue(program.output.endswith(harness.RESTORE))

        with self.subTest(signal="SIGINT"):
            with typing_after_the_name() as program:
                os.kill(program.pid, signal.SIGINT)
                program.wait_exit(30)  # at the next question
                self.assertEqual(program.exit_code(), 0)
                self.assertEqual(program.rows(), MemoryScreen(AT_THE_AGE_QUESTION + b"\x03").rows)
                self.assertEqual(program.modes(), program.modes_before)

        with self.subTest(signal="SIGTSTP, SIGCONT"):
            with typing_after_the_name() as program:
                os.kill(program.pid, signal.SIGTSTP)
                self.assertTrue(program.stopped())
                self.assertEqual(program.modes(), program.modes_before)
                os.kill(program.pid, signal.SIGCONT)
                self.assertTrue(program.wait_for_input(30))
                self.assertEqual(program.rows(), MemoryScreen(AT_THE_AGE_QUESTION).rows)


if __name__ == "__main__":
    harness.main(needs=("pyte",))

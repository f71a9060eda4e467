"""A terminal made smaller and then larger again while the program waits for
a key or is busy typing: the program draws the whole screen again at the
size it read at the start, so that the terminal shows it whole, as the same
keys show it in memory."""

import fcntl
import struct
import termios
import time
import unittest

import harness
from harness import MemoryScreen, PtyProgram, TmuxProgram, talk


def resize(program, width, height):
    """Gives the pseudo-terminal a new size (the kernel sends SIGWINCH) and
    the pyte screen the same one. pyte, like xterm, drops the cells that no
    longer fit and resets the scroll region."""
    program.pump()  # what was written before goes to the old size
    fcntl.ioctl(program.slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
    program.screen.resize(height, width)


def shrink_and_grow(program):
    resize(program, 40, 10)
    time.sleep(0.05)
    program.pump(0.05)
    resize(program, 80, 25)


class ResizeTest(unittest.TestCase):

    def test_at_a_prompt_with_an_answer_begun_and_on_to_the_end(self):
        with PtyProgram() as program:
            for reply in [b"ali\r", b"4"]:
                self.assertTrue(program.wait_for_input())
                program.send(reply)
            self.assertTrue(program.wait_for_input())
            shrink_and_grow(program)
            self.assertTrue(program.wait_for_input())
            memory = MemoryScreen(program.keys)
            self.assertEqual(program.rows(), memory.rows)
            self.assertEqual(program.cursor(), (8, 4))
            # The scroll region is set again: the conversation scrolls as in memory.
            program.send(b"\r")
            talk(program)
            self.assertTrue(harness.assert_ended_as_in_memory(self, program).ended_by_last_line)

    def test_while_the_persona_types(self):
        with PtyProgram(program=harness.PROGRAM_WITH_WAITS) as program:
            self.assertTrue(program.wait_for_input(30))
            program.send(b"ali\r")
            time.sleep(0.15)
            self.assertFalse(harness.waits_for_input(program.pid))  # busy typing
            shrink_and_grow(program)
            self.assertTrue(program.wait_for_input(30))
            # No reseed happens before the age question: the time of day of
            # this unfrozen run does not matter.
            memory = MemoryScreen(b"ali\r")
            self.assertEqual(program.rows(), memory.rows)
            self.assertEqual(program.cursor(), (8, 3))

    def test_a_tmux_window_resized_at_two_prompts(self):
        with TmuxProgram() as tmux:
            for reply in [b"ali\r", b"25\r"]:
                self.assertTrue(tmux.wait_for_input())
                tmux.tmux("resize-window", "-x", "40", "-y", "10")
                tmux.settled()
                tmux.tmux("resize-window", "-x", "80", "-y", "25")
                self.assertTrue(tmux.wait_for_input())
                memory = MemoryScreen(tmux.keys)
                self.assertEqual(tmux.rows(), memory.rows)
                tmux.send(reply)
            talk(tmux)
            tmux.wait_exit()
            memory = MemoryScreen(tmux.keys)
            self.assertTrue(memory.ended_by_last_line)
            self.assertEqual(tmux.noted("status"), "0")
            self.assertEqual(tmux.rows(), memory.rows)
            self.assertEqual(tmux.cursor(), memory.cursor)


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime", "tmux"))

"""Whole conversations in a pseudo-terminal, the screen kept by pyte: the
terminal must show exactly what the same keys give in memory, at the end of
every kind of ending, and must get its modes back."""

import os
import unittest

import harness
from harness import PtyProgram, ScriptedUser, talk


class ConversationTest(unittest.TestCase):

    def test_the_greeting_then_the_name_prompt_with_the_cursor_after_it(self):
        with PtyProgram() as program:
            self.assertTrue(program.wait_for_input())
            self.assertEqual(program.rows()[:5],
                             ["merhaba", "ben tilkicano...", "senin adın ne güzelim", "?", ""])
            self.assertEqual(program.cursor(), (4, 3))
            self.assertIn(b"\x1b[4 q", program.output)  # an underline cursor in overtype mode

    def test_whole_conversations_to_the_last_line(self):
        cases = [(80, 25, "xterm-256color", harness.RESTORE),
                 (100, 30, "linux", harness.RESTORE_LINUX)]
        for width, height, term, restore in cases:
            with self.subTest(size="%dx%d" % (width, height), term=term):
                with PtyProgram(width, height, term=term) as program:
                    asked = talk(program)
                    memory = harness.assert_ended_as_in_memory(self, program, restore)
                    self.assertTrue(memory.ended_by_last_line)
                    self.assertGreater(asked, 15)
                    row, _ = program.cursor()
                    self.assertEqual(program.rows()[row - 2], "eeeeyvallah.")
                    if term == "linux":
                        # The console's own cursor shapes, never DECSCUSR.
                        self.assertNotRegex(bytes(program.output), rb"\x1b\[\d* q")
                        self.assertIn(b"\x1b[?2c", program.output)

    def test_keys_typed_ahead_give_the_same_conversation(self):
        # All answers typed at once, as soon as the terminal is raw, long
        # before their questions: none may be lost while the program writes.
        with PtyProgram() as interactive:
            talk(interactive)
            interactive.wait_exit()
        with PtyProgram() as program:
            program.wait_for_raw_mode()
            program.send(interactive.keys)
            harness.assert_ended_as_in_memory(self, program)
            self.assertEqual(program.rows(), interactive.rows())

    def test_ctrl_c_breaks_the_line_with_a_break_mark(self):
        with PtyProgram() as program:
            for reply in [b"ali\r", b"4"]:
                self.assertTrue(program.wait_for_input())
                program.send(reply)
            self.assertTrue(program.wait_for_input())
            program.send(b"\x03")
            memory = harness.assert_ended_as_in_memory(self, program)
            self.assertFalse(memory.ended_by_last_line)
            row, column = program.cursor()
            self.assertEqual(program.rows()[row - 1], "? 4*Break*")
            self.assertEqual(column, 11)

    def test_an_angry_ending_of_the_second_game(self):
        with PtyProgram() as program:
            talk(program, ScriptedUser(angry=True))
            memory = harness.assert_ended_as_in_memory(self, program)
            self.assertFalse(memory.ended_by_last_line)
            row, _ = program.cursor()
            self.assertEqual(program.rows()[row - 2], "sen git ananla oyna puşt!")

    def test_the_end_of_piped_input_ends_the_run_on_the_terminal(self):
        read_end, write_end = os.pipe()
        os.write(write_end, b"ali\n25\n")
        os.close(write_end)
        with PtyProgram(stdin=read_end) as program:
            os.close(read_end)
            harness.assert_ended_as_in_memory(self, program, keys=b"ali\r25\r", timeout=10)
            row, column = program.cursor()
            self.assertEqual(program.rows()[row - 2:row], ["boyun kaç cm senin?", "?"])
            self.assertEqual(column, 3)


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime"))

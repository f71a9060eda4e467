"""Hostile input: bytes no keyboard sends, floods, pastes far beyond a line,
and input that ends where no key is complete. The program must neither crash
nor hang, must stay within a small, fixed amount of memory, and must keep its
line and number rules."""

import os
import subprocess
import tempfile
import threading
import time
import unittest

import harness
from harness import MemoryScreen, PtyProgram

# The program needs about 3 MB; whatever reads a paste whole would need more
# than this.
MEMORY_BOUND_KB = 8 * 1024


def name_echo_rows(name, width=80):
    """The rows the echo of a name fills: the name, then "..."."""
    text = name + "..."
    return [text[i:i + width] for i in range(0, len(text), width)]


class HostileInputTest(unittest.TestCase):

    def at_the_name_question(self, **options):
        program = PtyProgram(**options)
        self.assertTrue(program.wait_for_input())
        return program

    def break_and_check(self, program):
        """Ctrl-C at the next question; the run ends cleanly."""
        self.assertTrue(program.wait_for_input(30))
        program.send(b"\x03")
        program.wait_exit()
        self.assertEqual(program.exit_code(), 0, program.stderr())
        self.assertEqual(program.modes(), program.modes_before)
        self.assertEqual(harness.stray_controls(program.output), [])

    def test_bytes_no_keyboard_sends_keep_the_screen_of_the_same_keys_in_memory(self):
        cases = [
            ("NUL bytes", b"a\x00l\x00\x00i\r"),
            ("invalid UTF-8", b"\xff\xfea\xc3(l\xe2\x82i\xed\xa0\x80\xf8\x88\x80\x80\x80\r"),
            ("characters code page 857 lacks", "a€lжi→\r".encode()),
            ("C0 and C1 controls", b"a\x02\x05\x0b\x0c\x0e\x1cl\xc2\x85\xc2\x9bi\r"),
            ("a line of 10,000 characters", b"y" * 10000 + b"\r"),
            ("unknown and overlong sequences",
             b"\x1b[" + b"9;" * 1500 + b"X\x1b[?1049h\x1b]0;t\x07\x1bP+q\x1b\\\x1b[<0;5;5Mali\r"),
        ]
        for name, keys in cases:
            with self.subTest(case=name):
                with self.at_the_name_question() as program:
                    program.send(keys)
                    self.assertTrue(program.wait_for_input())
                    self.assertEqual(program.rows(), MemoryScreen(program.keys).rows)
                    self.assertLess(program.peak_rss_kb(), MEMORY_BOUND_KB)
                    self.break_and_check(program)

    def test_a_line_of_10000_characters_gives_a_name_of_255(self):
        with self.at_the_name_question() as program:
            program.send(b"y" * 10000 + b"\r")
            self.assertTrue(program.wait_for_input())
            # The refused characters beep, one BEL for each burst of them
            # that arrives at once, not one a key.
            beeps = program.output.count(b"\x07")
            self.assertGreaterEqual(beeps, 1)
            self.assertLess(beeps, 10000 - 255)
            rows = program.rows()
            echo = name_echo_rows("y" * 255)
            self.assertTrue(any(rows[i:i + len(echo)] == echo for i in range(len(rows))), rows)
            self.break_and_check(program)

    def test_floods_then_the_line_rules_still_hold(self):
        floods = [
            ("a 1 MB paste", b"abcdefghij" * 100000),
            ("an escape-sequence flood",
             (b"\x1b[1;5A\x1b[15~\x1b[99;99~\x1bOP\x1b[200~\x1b[<0;10;10M\x1b[Z") * 20000),
        ]
        for name, flood in floods:
            with self.subTest(case=name):
                with self.at_the_name_question(drop_bells=True) as program:
                    # Ctrl-U clears whatever the flood left in the line.
                    program.send(flood + b"\x15ali\r")
                    self.assertTrue(program.wait_for_input(90))
                    rows = program.rows()
                    self.assertIn("? ali", rows)
                    self.assertIn("ali...", rows)
                    self.assertLess(program.peak_rss_kb(), MEMORY_BOUND_KB)
                    self.break_and_check(program)

    def test_input_ending_where_no_key_is_complete(self):
        cases = [
            ("nothing at all", b""),
            ("in the middle of a line", b"ali\n2"),
            ("in an escape sequence", b"ali\n2\x1b["),
            ("after a lone Esc", b"ali\n2\x1b"),
            ("in a UTF-8 character", b"ali\n2\xc3"),
            ("after CR without LF", b"ali\r"),
        ]
        for name, piped in cases:
            with self.subTest(case=name):
                read_end, write_end = os.pipe()
                os.write(write_end, piped)
                os.close(write_end)
                with PtyProgram(stdin=read_end) as program:
                    os.close(read_end)
                    program.wait_exit(10)
                    self.assertEqual(program.exit_code(), 0)
                    keys = piped.replace(b"\n", b"\r")
                    self.assertEqual(program.rows(), MemoryScreen(keys).rows)
                    self.assertEqual(program.modes(), program.modes_before)

    def test_a_10_mb_paste_through_a_pipe(self):
        # The answer to the age question is 10 MB long; only 255 characters
        # of it are taken, and the number rule refuses them.
        paste = b"ali\n" + b"abcdefghij" * 1000000 + b"\n"
        with tempfile.TemporaryFile() as transcript:
            program = subprocess.Popen([harness.PROGRAM], stdin=subprocess.PIPE,
                                       stdout=transcript, env=harness.program_env())
            writer = threading.Thread(target=program.stdin.write, args=(paste,))
            writer.start()
            writer.join(60)
            program.stdin.flush()
            # The pipe stays open: the program has read everything and waits.
            deadline = time.monotonic() + 30
            while not harness.waits_for_input(program.pid) and time.monotonic() < deadline:
                time.sleep(0.01)
            peak = harness.peak_rss_kb(program.pid)
            program.stdin.close()
            self.assertEqual(program.wait(30), 0)
            self.assertLess(peak, MEMORY_BOUND_KB)
            transcript.seek(0)
            lines = transcript.read().decode("utf-8").split("\n")
        answer = "? " + ("abcdefghij" * 26)[:255]
        start = lines.index(answer[:80])
        self.assertEqual(lines[start:start + 6],
                         [answer[:80], answer[80:160], answer[160:240], answer[240:],
                          "", "Redo from start"])


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime"))

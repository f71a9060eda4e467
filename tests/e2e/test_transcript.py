"""Output that is not a terminal: a plain transcript, the same for the same
input and time of day, with every row once and the last rows as the screen
of the same keys in memory shows them."""

import os
import re
import select
import subprocess
import unittest

import harness
from harness import MemoryScreen, PtyProgram, ScriptedUser


def transcript_of(piped):
    run = subprocess.run([harness.PROGRAM], input=piped, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=harness.program_env(), timeout=30)
    return run.returncode, run.stdout, run.stderr


class TranscriptTest(unittest.TestCase):

    def test_the_same_input_gives_the_same_transcript_and_the_screen_ends_it(self):
        for ending, user in [("last line", ScriptedUser()), ("anger", ScriptedUser(angry=True))]:
            with self.subTest(ending=ending):
                keys = user.plan().keys()
                piped = keys.replace(b"\r", b"\n")
                first = transcript_of(piped)
                second = transcript_of(piped)
                self.assertEqual(first, second)
                status, transcript, errors = first
                self.assertEqual((status, errors), (0, b""))
                text = transcript.decode("utf-8")
                self.assertTrue(all(c == "\n" or ord(c) >= 0x20 for c in text))
                self.assertTrue(text.startswith("merhaba\nben tilkicano...\nsenin adın ne güzelim\n"
                                                "? ali\n\nali...\n"))
                # The transcript ends with the screen's rows above the cursor.
                memory = MemoryScreen(keys)
                row, column = memory.cursor
                self.assertEqual(column, 1)
                lines = text.split("\n")
                self.assertEqual(lines[-1], "")
                self.assertEqual(lines[-row:-1], memory.rows[:row - 1])
                # Every answer stands once, right after its prompt.
                answers = [a.decode() for a in keys.split(b"\r")[:-1]]
                asked = [l for l in lines if re.match(r"(\(e/h\)|tahmin et bakalım\.\.)?\?( |$)", l)]
                self.assertEqual(len(asked), len(answers))
                for line, answer in zip(asked, answers):
                    self.assertTrue(line.endswith("?" if answer == "" else "? " + answer), line)
                if ending == "last line":
                    self.assertEqual(lines[-2], "eeeeyvallah.")

    def test_a_terminal_on_the_input_sees_each_question_before_it_answers(self):
        read_end, write_end = os.pipe()
        with PtyProgram(stdout=write_end) as program:
            os.close(write_end)
            transcript = b""

            def read_transcript():
                nonlocal transcript
                while select.select([read_end], [], [], 0.05)[0]:
                    data = os.read(read_end, 65536)
                    if not data:
                        break
                    transcript += data

            expected = ["merhaba\nben tilkicano...\nsenin adın ne güzelim\n?".encode(),
                        " ali\n\nali...\nkaç yaşındasın?\n?".encode()]
            for reply, seen in zip([b"ali\r", b"4\x03"], expected):
                self.assertTrue(program.wait_for_input_in_poll())
                read_transcript()
                self.assertTrue(transcript.endswith(seen), transcript)
                program.send(reply)
            program.wait_exit()
            read_transcript()
            os.close(read_end)
            self.assertEqual(program.exit_code(), 0)
            self.assertTrue(transcript.endswith(b"\n? 4*Break*\n"), transcript)
            self.assertEqual(program.modes(), program.modes_before)
            self.assertEqual(program.output, b"")  # nothing at all on the terminal


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime"))

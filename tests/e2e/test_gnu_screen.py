"""The program inside GNU screen, one more terminal emulator with its own key
bytes and its own TERM: the window must show what the same keys give in
memory, at the prompts of a conversation and after editing keys, and the
shell around the program must find the terminal as it left it. Nothing of
the session may outlive a test."""

import unittest

import harness
from harness import MemoryScreen, ScreenSession, ScriptedUser, kept_by_hardcopy

# The first game's prompt as the window shows it, the cursor after its blank.
GUESS_PROMPT = "tahmin et bakalım..? "


class ScreenTest(unittest.TestCase):

    def assert_shows(self, session, memory, msg=None):
        """The window shows the rows and the cursor of the same keys played in
        memory; returns its rows."""
        expected = ([kept_by_hardcopy(row) for row in memory.rows], memory.cursor)
        self.assertEqual(session.shown(expected), expected, msg)
        return expected[0]

    def assert_given_back(self, session):
        self.assertEqual(session.noted("status"), "0")
        self.assertEqual(session.noted("after"), session.noted("before"))

    def test_a_conversation_shows_at_every_prompt_what_memory_shows(self):
        with ScreenSession() as session:
            answers = iter(ScriptedUser().plan().answers)
            asked, guessed = 0, False
            while True:
                memory = MemoryScreen(session.keys)
                if memory.ended_by_last_line:
                    session.wait_exit()
                rows = self.assert_shows(session, memory)
                row, column = memory.cursor
                if memory.ended_by_last_line:
                    break
                asked += 1
                self.assertLess(asked, 200)
                if asked == 1:  # the name question
                    self.assertEqual(rows[:5], [kept_by_hardcopy(r) for r in
                                                ["merhaba", "ben tilkicano...",
                                                 "senin adın ne güzelim", "?", ""]])
                    self.assertEqual((row, column), (4, 3))
                elif asked == 2:  # the age question, first with a refused number
                    session.send(b"abc\r")
                    continue
                elif asked == 3:
                    self.assertEqual(rows[row - 4:row], ["? abc", "", "Redo from start", "?"])
                    self.assertEqual(column, 3)
                kind, keys = next(answers)
                if kind == "guess" and not guessed:
                    guessed = True  # the first game's first prompt
                    self.assertEqual(rows[row - 1], kept_by_hardcopy(GUESS_PROMPT))
                    self.assertEqual(column, len(GUESS_PROMPT) + 1)
                session.send(keys)
            self.assertGreater(asked, 15)
            self.assertTrue(guessed)
            self.assertEqual(next(answers, None), None)
            self.assertEqual(rows[row - 2], "eeeeyvallah.")
            self.assertEqual(column, 1)
            self.assert_given_back(session)

    def test_editing_keys_as_screen_sends_them(self):
        # What screen sends into a window that has not asked for application
        # cursor keys, whatever the outer terminal sends: Home CSI 1~, End
        # CSI 4~, Ins CSI 2~, Del CSI 3~, Backspace DEL, the arrows CSI C/D;
        # and the arrows as its terminfo entry gives them, SS3 C/D.
        steps = [(b"veli", "veli"),
                 (b"\x1b[1~A", "Aeli"),  # Home, a letter over the first one
                 (b"\x1b[2~" + "ş".encode(), "Aşeli"),  # Ins, a letter inserted
                 (b"\x1b[4~\x7f", "Aşel"),  # End, Backspace
                 (b"\x1bOD\x1b[D\x1b[3~", "Aşl"),  # Left twice, Del
                 (b"\x1bOC\x1b[Cx", "Aşl x"),  # Right to the end, Right adds a blank
                 (b"\x1b[D\x1b[D\x05", "Aşl"),  # Left twice, Ctrl-E
                 (b"\x1b", "")]  # Esc alone, last: in memory it ends the burst
        with ScreenSession() as session:
            for keys, line in steps:
                session.send(keys)
                rows = self.assert_shows(session, MemoryScreen(session.keys), keys)
                self.assertEqual(rows[3], kept_by_hardcopy("? " + line), keys)

    def test_ctrl_c_breaks_the_line_and_gives_the_terminal_back(self):
        with ScreenSession() as session:
            session.send(b"ali\r4")
            self.assert_shows(session, MemoryScreen(session.keys))
            session.send(b"\x03")
            session.wait_exit()
            memory = MemoryScreen(session.keys)
            self.assertFalse(memory.ended_by_last_line)
            rows = self.assert_shows(session, memory)
            self.assertEqual(rows[7], "? 4*Break*")
            self.assertEqual(memory.cursor, (8, 11))
            self.assert_given_back(session)


if __name__ == "__main__":
    harness.main(needs=("screen", "faketime"))

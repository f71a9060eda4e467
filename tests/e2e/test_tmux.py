"""The program inside tmux, a second terminal emulator with its own key
bytes: the pane must show what the same keys give in memory, and the shell
around the program must find the terminal as it left it."""

import unittest

import harness
from harness import MemoryScreen, TmuxProgram, talk


class TmuxTest(unittest.TestCase):

    def assert_given_back(self, tmux, memory):
        self.assertEqual(tmux.noted("status"), "0")
        self.assertEqual(tmux.noted("after"), tmux.noted("before"))
        self.assertEqual(tmux.rows(), memory.rows)
        self.assertEqual(tmux.cursor(), memory.cursor)
        self.assertTrue(tmux.cursor_shown())
        # The whole screen scrolls again.
        self.assertEqual(tmux.display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24")

    def test_a_whole_conversation(self):
        with TmuxProgram() as tmux:
            talk(tmux)
            tmux.wait_exit()
            memory = MemoryScreen(tmux.keys)
            self.assertTrue(memory.ended_by_last_line)
            self.assert_given_back(tmux, memory)

    def test_editing_keys_as_tmux_sends_them_then_ctrl_c(self):
        # tmux's own bytes: Home is CSI 1~, End CSI 4~, BSpace DEL.
        keys = [("-l", "veli", b"veli"), ("Home", None, b"\x1b[1~"), ("-l", "A", b"A"),
                ("End", None, b"\x1b[4~"), ("BSpace", None, b"\x7f"), ("Left", None, b"\x1b[D"),
                ("-l", "ş", "ş".encode()), ("C-c", None, b"\x03")]
        with TmuxProgram() as tmux:
            self.assertTrue(tmux.wait_for_input())
            for name, text, sent in keys:
                if name == "-l":
                    tmux.tmux("send-keys", "-l", "--", text)
                else:
                    tmux.tmux("send-keys", name)
                tmux.keys += sent
            tmux.wait_exit()
            memory = MemoryScreen(tmux.keys)
            self.assertEqual(tmux.rows()[3], "? Aeş*Break*")
            self.assert_given_back(tmux, memory)


if __name__ == "__main__":
    harness.main(needs=("tmux", "faketime"))

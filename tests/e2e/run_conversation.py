"""Plays one whole conversation to its last line in a pseudo-terminal, the
program run by a wrapper command, and checks that it ends with status 0 on
the screen the same keys give in memory. For CI, under a memory checker:

  python3 run_conversation.py PROGRAM MEMORY_SCREEN_TOOL WRAPPER [ARGS...]
"""

import os
import sys

import harness
from harness import MemoryScreen, PtyProgram, talk


def run():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    harness.PROGRAM = os.path.abspath(sys.argv[1])
    harness.MEMORY_TOOL = os.path.abspath(sys.argv[2])
    with PtyProgram(wrapper=sys.argv[3:]) as program:
        asked = talk(program)
        program.wait_exit(300)
        memory = MemoryScreen(program.keys)
        problems = []
        if program.exit_code() != 0:
            problems.append("exit status %r" % (program.exit_code(),))
        if not memory.ended_by_last_line or program.rows() != memory.rows:
            problems.append("the screen differs from the same keys in memory")
        if program.modes() != program.modes_before:
            problems.append("the terminal's modes were not given back")
        print("%d questions answered; the program said:\n%s" % (asked, program.stderr()))
        if problems:
            sys.exit("FAIL: " + "; ".join(problems))
        print("ok")


if __name__ == "__main__":
    run()

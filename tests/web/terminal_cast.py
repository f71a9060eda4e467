"""The terminal's recording of a conversation, for the page's tests to hold
the page's own against: the program (built with waits of length 0) in a
pseudo-terminal at the page tests' fixed time of day, run with --record,
each key typed once the program waits for it, as the page's test types
them. Prints the recording; with --transcript, the transcript the program
writes for the same keys piped to it, a line each.

    terminal_cast.py [--transcript] PROGRAM MEMORY_SCREEN_TOOL < keys
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import harness  # noqa: E402


def main():
    arguments = sys.argv[1:]
    transcript = arguments[:1] == ["--transcript"]
    if transcript:
        arguments = arguments[1:]
    if len(arguments) != 2:
        sys.exit(__doc__)
    harness.PROGRAM, harness.MEMORY_TOOL = (os.path.abspath(a) for a in arguments)
    keys = sys.stdin.buffer.read().decode("utf-8")
    if transcript:
        run = subprocess.run([harness.PROGRAM], input=keys.replace("\r", "\n").encode("utf-8"),
                             stdout=subprocess.PIPE, env=harness.program_env(), check=True,
                             timeout=60)
        sys.stdout.buffer.write(run.stdout)
        return
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "a.cast")
        wrapper = ["sh", "-c", "exec \"$0\" --record '%s'" % path]
        with harness.PtyProgram(wrapper=wrapper) as program:
            for key in keys:
                if not program.wait_for_input():
                    sys.exit("the program ended before every key was typed")
                program.send(key.encode("utf-8"))
            program.wait_exit()
        with open(path, "rb") as f:
            sys.stdout.buffer.write(f.read())


if __name__ == "__main__":
    main()

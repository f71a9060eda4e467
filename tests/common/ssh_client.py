"""A newcomer's ssh in a pseudo-terminal of 80x25 whose screen pyte keeps,
for the checks that meet a door from outside: the door's package
(tests/package/check_door_deb.sh) and the door of a build tree as its page
tells it (tests/paths/check_readme_paths.sh).

  /usr/bin/python3 tests/common/ssh_client.py talk|hold|newcomer COMMAND...

COMMAND is the whole command line that runs ssh (in a chroot, a namespace,
a booted root). What each way of talking wants:

  talk      the greeting; two answers, each followed by the next question;
            then Ctrl-C, the break on the screen and ssh's status 0
  hold      the first question, where it prints "at the prompt"; then it
            waits there until the door ends the conversation, and prints
            "ended with STATUS"
  newcomer  ssh's question about the host key, answered "yes"; no password
            prompt; the first question answered and the next one seen; then
            Ctrl-C and ssh's status 0

Exit status 0 when all went so; else 1, with what was missing and the
screen. Every wait is bounded, and ssh is ended by its id if it is still
there at the end.
"""

import os
import sys
import time

from harness import PtyProgram


class Failed(Exception):
    pass


class SshClient(PtyProgram):
    """ssh under the harness's pseudo-terminal; `newcomer` answers the
    question about the host key and refuses a password prompt."""

    def __init__(self, command, newcomer=False):
        super().__init__(wrapper=command[:-1], program=command[-1])
        self.newcomer = newcomer
        self.answered_host_key = False

    def look(self):
        """Reads what came for up to 0.3 s; True while ssh runs."""
        self.pump(0.3)
        if self.newcomer:
            if b"assword" in self.output:
                raise Failed("a password prompt")
            if b"continue connecting" in self.output and not self.answered_host_key:
                self.answered_host_key = True
                self.send(b"yes\r")
        return self.poll_exit() is None

    def prompt_after(self, row, what, timeout=60):
        """The row of the first question prompt below ROW, once the screen
        shows it: a row of only '?', the cursor just after it."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            alive = self.look()
            for r, text in enumerate(self.rows()):
                if r > row and text == "?" and self.cursor() == (r + 1, 3):
                    return r
            if not alive:
                break
        raise Failed("no prompt %s within %d s" % (what, timeout))

    def answer(self, text, row, what):
        """Types TEXT and Enter at the prompt on ROW; the row of the next."""
        self.send(text.encode() + b"\r")
        after = self.prompt_after(row, what)
        if self.rows()[row] != "? " + text:
            raise Failed("the answer's row is %r" % self.rows()[row])
        return after

    def end_status(self, timeout):
        """ssh's exit status once it has ended within TIMEOUT seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.look():
                return os.waitstatus_to_exitcode(self.status)
        raise Failed("ssh did not end within %d s" % timeout)

    def text(self):
        return "\n".join(self.rows())


def talk(client):
    first = client.prompt_after(-1, "for the name")
    if "merhaba" not in client.text() or "senin adın ne güzelim" not in client.text():
        raise Failed("no greeting and first question")
    second = client.answer("ali", first, "after the name")
    client.answer("25", second, "after the age")
    client.send(b"\x03")
    status = client.end_status(30)
    if not any(row.endswith("*Break*") for row in client.rows()):
        raise Failed("no break on the screen")
    if status != 0:
        raise Failed("ssh ended with %d" % status)
    print("the conversation: greeting, two answers, the break; ssh ended with 0")


def hold(client):
    client.prompt_after(-1, "for the name")
    print("at the prompt", flush=True)
    print("ended with %d" % client.end_status(125), flush=True)


def newcomer(client):
    first = client.prompt_after(-1, "for the name")
    if not client.answered_host_key:
        raise Failed("ssh asked nothing about the host key")
    if "senin adın ne" not in client.text():
        raise Failed("no first question")
    client.answer("ali", first, "after the name")
    client.send(b"\x03")
    status = client.end_status(30)
    if status != 0:
        raise Failed("ssh ended with %d" % status)
    print("ssh: the host key accepted, no password prompt, the first question answered,"
          " Ctrl-C, status 0")


WAYS = {"talk": talk, "hold": hold, "newcomer": newcomer}


def main(argv):
    if len(argv) < 3 or argv[1] not in WAYS:
        sys.exit("usage: ssh_client.py talk|hold|newcomer COMMAND...")
    with SshClient(argv[2:], newcomer=argv[1] == "newcomer") as client:
        try:
            WAYS[argv[1]](client)
        except Failed as failure:
            sys.exit("ssh_client.py %s: %s; the screen:\n%s\nssh's errors:\n%s"
                     % (argv[1], failure, client.text().rstrip("\n"), client.stderr()))


if __name__ == "__main__":
    main(sys.argv)

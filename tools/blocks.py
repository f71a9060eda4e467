"""The command blocks of a markdown page, as a newcomer would copy them.

  /usr/bin/python3 tools/blocks.py FILE HEADING [N]

prints the Nth block (default 1) under the heading HEADING (any level,
"## HEADING" or "### HEADING") of the markdown file FILE: an indented block
or a fenced one (``` ... ```), one command a line. A command runs on after
`&&`, `|` or a backslash at the end of a line, so those lines are joined;
every other line starts a new command. Status 1 when there is no such block.
"""

import re
import sys


def blocks_under(lines, heading):
    """Every block under HEADING, each a list of its stripped lines."""
    blocks, current, inside, fence = [], [], False, False
    for line in lines:
        line = line.rstrip("\n")
        if line.lstrip().startswith("```"):
            if fence and inside and current:
                blocks.append(current)
                current = []
            fence = not fence
            continue
        title = re.match(r"(#{1,6}) (.*)", line)
        if title and not fence:
            inside = title.group(2).strip() == heading
        if inside and fence:
            if line.strip():
                current.append(line.strip())
        elif inside and line.startswith("    ") and line.strip():
            current.append(line.strip())
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def commands(block):
    """The block's lines, the continued ones joined."""
    out = ""
    for line in block:
        out += line[:-1].rstrip() if line.endswith("\\") else line
        out += " " if line.endswith(("&&", "|", "\\")) else "\n"
    return out


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit("usage: blocks.py FILE HEADING [N]")
    path, heading = argv[1], argv[2]
    n = int(argv[3]) if len(argv) == 4 else 1
    with open(path, encoding="utf-8") as f:
        blocks = blocks_under(f, heading)
    if len(blocks) < n:
        sys.exit("no block %d under the heading '%s' of %s" % (n, heading, path.rsplit("/", 1)[-1]))
    print(commands(blocks[n - 1]), end="")


if __name__ == "__main__":
    main(sys.argv)

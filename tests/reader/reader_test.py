#!/usr/bin/python3
"""The page heard through a real screen reader: Orca, with its default
settings, in Firefox ESR and in Chromium, typed at with real X key events,
on the page built without waits at the fixed time of day. What Orca spoke,
in order, is held against the program's plain transcript for the same keys
(the memory tool's): each line once, whole and with nothing before it, no
prompt read as the name of its character, every answer's echo, the end; and
the keys typed at the first prompt with the switch off reach the program.

    /usr/bin/python3 tests/reader/reader_test.py [--page DIR] [--memory TOOL]
        [--engines firefox-esr,chromium] [--figures]

With --figures it prints the figures of each run and fails on nothing.
"""

import argparse
import json
import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from desktop import Desktop, PageServer  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
FIXED_MS = 1798202096000  # 2026-12-22 12:34:56 UTC, as the page's tests
TIME_ARGS = ["12", "34", "56", "0"]
END_WORDS = "Konuşma bitti."
# How long the test waits for speech to fall silent, a line at most.
QUIET_S = 1.2


def memory(tool, *args, keys=""):
    return subprocess.run([tool, *args], input=keys.encode(), capture_output=True, check=True).stdout.decode()


def plan(tool, typed):
    """The scripted user's answers after the keys `typed`."""
    answers = []
    for line in memory(tool, "--plan", "80", "25", *TIME_ARGS, "--typed", keys=typed).splitlines():
        word, _, rest = line.partition(" ")
        if word == "answer":
            answers.append(json.loads(rest.partition(" ")[2]).removesuffix("\r"))
    return answers


def spoken_form(text):
    return re.sub(r"\s+", " ", text).strip()


def heard_units(transcript, answers):
    """What a listener must hear for the transcript: each line, except that a
    line with a question's answer is heard as its prompt (unless the prompt
    is a bare "?", which comes with the answer, and with an empty answer is
    not heard) and then the answer. Returns
    [(text, is_echo)]."""
    units = []
    pending = list(answers)
    for line in transcript.split("\n"):
        if pending and (line.endswith("? " + pending[0]) or (pending[0] == "" and line.strip() == "?")):
            answer = pending.pop(0)
            prompt = line[: len(line) - len(answer)] if answer else line
            if prompt.strip() == "?":
                if answer.strip():
                    units.append((line, True))
            else:
                units.append((prompt, False))
                if answer.strip():
                    units.append((answer, True))
        elif "*Break*" in line:
            units.append((line, True))
        elif line.strip():
            units.append((line, False))
    return [(spoken_form(text), echo) for text, echo in units if spoken_form(text)]


def figures(units, said, since):
    """Holds the utterances since `since` against the units, in order."""
    # Orca's echo of each key typed ends with a blank, which the messages of
    # a live region, trimmed, never do: those are left out.
    said = [u for u in said if u.start >= since and not u.text.endswith(" ")]
    texts = [spoken_form(u.text) for u in said]
    found = {"lines": len(units), "clean": 0, "prefixed": 0, "cut": 0, "lost": 0, "repeated": 0,
             "echoes": sum(1 for _, echo in units if echo), "echoes_heard": 0,
             "question_mark_named": sum(1 for t in texts if "soru işareti" in t), "lost_lines": []}
    at = 0
    used = set()
    for text, echo in units:
        match = None
        # Orca may speak one message as a few utterances, split after its
        # sentences ("iyi..." and "ama ben demek istemiyorum!").
        for i in range(at, len(texts)):
            for j in range(i + 1, min(i + 5, len(texts)) + 1):
                joined = " ".join(texts[i:j])
                if joined == text or (j == i + 1 and joined.endswith(" " + text)):
                    match = (i, j, joined)
                    break
                if len(joined) >= len(text):
                    break
            if match:
                break
        if match is None:
            found["lost"] += 1
            found["lost_lines"].append(text)
            continue
        first, last, joined = match
        at = last
        used.update(range(first, last))
        if not all(u.whole for u in said[first:last]):
            found["cut"] += 1
        elif joined != text:
            found["prefixed"] += 1
        else:
            found["clean"] += 1
            found["echoes_heard"] += echo
    # A line heard again: an utterance no line took that says one.
    lines = {text for text, _ in units}
    found["repeated"] = sum(1 for i, t in enumerate(texts) if i not in used and t in lines)
    found["note_heard"] = any(t.startswith("Ekran okuyucu mu kullanıyorsunuz? F2") for t in texts)
    found["end_heard"] = any(t.startswith(END_WORDS) or t == END_WORDS for t in texts)
    return found


class Run:
    """One conversation in a fresh desktop."""

    def __init__(self, engine, page, tool):
        self.engine = engine
        self.tool = tool
        self.desktop = Desktop(engine)
        self.server = PageServer(page, FIXED_MS)

    def __enter__(self):
        self.desktop.start()
        self.desktop.open_browser(self.server.url)
        if self.server.wait(lambda s: s.get("idle"), 60) is None:
            raise AssertionError(f"{self.engine}: the page never asked its first question")
        self.since = time.time()
        self.desktop.wait_quiet(QUIET_S, 60)
        return self

    def __exit__(self, *exc):
        self.desktop.stop()
        self.server.close()

    def answer(self, text, key="Return"):
        """Types an answer once the question is heard, and waits for the next."""
        waits = self.server.state.get("waits", 0)
        self.desktop.type(text)
        self.desktop.key(key)
        self.server.wait(lambda s: s.get("waits", 0) > waits or s.get("ended"), 20)
        self.desktop.wait_quiet(QUIET_S, 90)

    def switch_on(self):
        for key in ("Tab", "space", "shift+Tab"):
            self.desktop.key(key)
            self.desktop.wait_quiet(0.8, 20)

    def result(self, focus_moves=False):
        if focus_moves:
            self.server.wait(lambda s: s.get("focus") == "new-conversation", 60)
        self.desktop.wait_quiet(2.5, 90)
        state = dict(self.server.state)
        keys = state.get("keys", "")
        transcript = memory(self.tool, "--transcript", "80", "25", *TIME_ARGS, keys=keys)
        # The answers sent with Enter; a last one broken off is in its line.
        units = heard_units(transcript, keys.split("\r")[: keys.count("\r")])
        found = figures(units, self.desktop.speech(), self.since)
        found.update(engine=self.engine, keys=keys, typing_reached=keys.startswith("ali\r"), ended=state.get("ended"), focus=state.get("focus"))
        return found


def conversation_off(engine, page, tool):
    """The switch off, as on a first visit: the name typed at once, a refused
    answer, then Ctrl-C."""
    with Run(engine, page, tool) as run:
        run.answer("ali")
        run.answer("abc")
        run.answer("2", key="ctrl+c")
        found = run.result()
    found["run"] = "switch off, Ctrl-C"
    return found


def conversation_on(engine, page, tool):
    """The switch on by the keyboard, then the whole conversation: a refused
    answer, both games, the natural end."""
    with Run(engine, page, tool) as run:
        run.switch_on()
        run.answer("ali")
        run.answer("abc")
        for answer in plan(tool, "ali\rabc\r"):
            run.answer(answer)
        found = run.result(focus_moves=True)
    found["run"] = "switch on, whole conversation"
    return found


def check(found):
    problems = []
    name = f"{found['engine']}, {found['run']}"
    if not found["keys"].startswith("ali\r"):
        problems.append(f"{name}: the name typed at the first prompt did not reach the program: {found['keys']!r}")
    for figure in ("prefixed", "cut", "lost", "repeated", "question_mark_named"):
        if found[figure]:
            problems.append(f"{name}: {figure} {found[figure]}")
    if found["echoes_heard"] != found["echoes"]:
        problems.append(f"{name}: {found['echoes_heard']} of {found['echoes']} echoes heard")
    if not found["note_heard"]:
        problems.append(f"{name}: the note on the switch and F2 was not heard")
    if not found["ended"] or not found["end_heard"]:
        problems.append(f"{name}: the end was not heard")
    if found["run"].startswith("switch on") and found["focus"] != "new-conversation":
        problems.append(f"{name}: the focus at the end is on {found['focus']}")
    if found["lost_lines"]:
        problems.append(f"{name}: lost {found['lost_lines'][:5]}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=str(ROOT / "build/web-test/page"))
    parser.add_argument("--memory", default=str(ROOT / "build/test/tests/tilkicano_memory_screen"))
    parser.add_argument("--engines", default="firefox-esr,chromium")
    parser.add_argument("--runs", default="off,on")
    parser.add_argument("--figures", action="store_true")
    args = parser.parse_args()
    problems = []
    for engine in args.engines.split(","):
        for kind in args.runs.split(","):
            started = time.monotonic()
            found = (conversation_off if kind == "off" else conversation_on)(engine, args.page, args.memory)
            shown = {k: v for k, v in found.items() if k not in ("keys", "lost_lines")}
            print(json.dumps(shown, ensure_ascii=False), f"({time.monotonic() - started:.0f} s)", flush=True)
            problems += check(found)
    for problem in problems:
        print("FAIL:", problem)
    if problems and not args.figures:
        sys.exit(1)
    print("reader: all heard" if not problems else "reader: figures taken")


if __name__ == "__main__":
    main()

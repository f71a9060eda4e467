"""The locale: --help and a mistake on the command line answer in Turkish when
the locale's variables ask for it, as gettext reads them, even where no
Turkish locale is installed, and in English otherwise; the conversation is
the same byte for byte whatever they say, also under a Turkish locale that
the C library can load, where a program that took the locale's classes of
characters would change its case of i."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import PtyProgram, ScriptedUser, talk

# The first line of each help, and of each mistake for the argument --bogus.
FIRST_LINE = {"en": "usage: tilkicano [--record FILE]", "tr": "kullanım: tilkicano [--record DOSYA]"}
MISTAKE = {"en": "tilkicano: unexpected argument '--bogus'",
           "tr": "tilkicano: beklenmeyen argüman '--bogus'"}


class TurkishLocale:
    """A tr_TR.UTF-8 locale compiled by localedef into a folder of its own,
    which the C library loads when LOCPATH names that folder: the machine's
    own locales stay as they are."""

    def __init__(self):
        source = "/usr/share/i18n/locales/tr_TR"
        if not (os.path.exists(source) and shutil.which("localedef")):
            raise AssertionError("no tr_TR locale source to compile; these tests need the Debian"
                                 " package locales (sudo apt-get install locales)")
        self.folder = tempfile.TemporaryDirectory()
        subprocess.run(["localedef", "-i", "tr_TR", "-f", "UTF-8",
                        os.path.join(self.folder.name, "tr_TR.UTF-8")],
                       stdout=subprocess.DEVNULL, check=True, timeout=60)
        loaded = subprocess.run(["locale", "charmap"], capture_output=True, text=True,
                                env={"LOCPATH": self.folder.name, "LC_ALL": "tr_TR.UTF-8"})
        if (loaded.stdout, loaded.stderr) != ("UTF-8\n", ""):
            raise AssertionError("the compiled locale does not load: %r" % (loaded,))

    def close(self):
        self.folder.cleanup()


def setUpModule():
    global TURKISH
    TURKISH = TurkishLocale()


def tearDownModule():
    TURKISH.close()


def run(arguments, variables):
    env = dict(harness.program_env(), **variables)
    done = subprocess.run([harness.PROGRAM] + arguments, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=10)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


class HelpLanguageTest(unittest.TestCase):

    CASES = [
        ({}, "en"),
        ({"LANG": "C"}, "en"),
        ({"LANG": "tr_TR.UTF-8"}, "tr"),  # not installed: setlocale could not load it
        ({"LC_ALL": "tr_TR.UTF-8", "LANG": "C"}, "tr"),
        ({"LC_MESSAGES": "tr_TR.UTF-8", "LANG": "de_DE.UTF-8"}, "tr"),
        ({"LANG": "tr_TR.UTF-8", "LC_MESSAGES": "C"}, "en"),
        ({"LANGUAGE": "tr"}, "en"),  # gettext reads LANGUAGE only outside the C locale
        ({"LANGUAGE": "tr", "LANG": "C.UTF-8"}, "tr"),
        ({"LANGUAGE": "de", "LANG": "tr_TR.UTF-8"}, "en"),
        ({"LANGUAGE": "de:tr", "LANG": "de_DE.UTF-8"}, "tr"),
    ]

    def test_help_and_mistake_in_the_language_the_variables_choose(self):
        helps = {}
        for variables, language in self.CASES + [({"LOCPATH": TURKISH.folder.name,
                                                   "LC_ALL": "tr_TR.UTF-8"}, "tr")]:
            with self.subTest(variables=variables):
                status, help_text, errors = run(["--help"], variables)
                self.assertEqual((status, errors), (0, ""))
                self.assertEqual(help_text.split("\n")[0], FIRST_LINE[language])
                self.assertEqual(helps.setdefault(language, help_text), help_text)
                status, output, mistake = run(["--bogus"], variables)
                self.assertEqual((status, output), (2, ""))
                self.assertEqual(mistake, MISTAKE[language] + "\n" + help_text)
                status, version, errors = run(["--version"], variables)
                self.assertEqual((status, errors), (0, ""))
                self.assertTrue(version.startswith("tilkicano "))
        # Every paragraph of the Turkish help is translated: no line but the
        # blank ones is left from the English one, each fits 79 columns, and
        # the option names stay.
        english, turkish = helps["en"].split("\n"), helps["tr"].split("\n")
        self.assertEqual(len(english), len(turkish))
        self.assertEqual(set(english) & set(turkish), {""})
        self.assertLessEqual(max(map(len, turkish)), 79)
        for kept in ("--help", "--version", "tilkicano(6)", "Ctrl-C", "Enter"):
            self.assertIn(kept, helps["tr"])
        for letter in "çışü":  # as they are, in UTF-8
            self.assertIn(letter, helps["tr"])


class ConversationTest(unittest.TestCase):

    VARIANTS = [
        {"LANG": "tr_TR.UTF-8"},
        {"LANGUAGE": "tr"},
        {"LC_ALL": "tr_TR.UTF-8"},
        {"LANG": "C"},
        {"LC_ALL": "C.UTF-8", "LANGUAGE": "tr"},
    ]

    def conversation(self, variables):
        wrapper = ["env"] + ["%s=%s" % item for item in variables.items()]
        with PtyProgram(wrapper=wrapper) as program:
            talk(program)
            program.wait_exit()
            self.assertEqual(program.exit_code(), 0)
            self.assertEqual(program.stderr(), "")
            return bytes(program.output)

    def transcript(self, keys, variables):
        env = dict(harness.program_env(), **variables)
        done = subprocess.run([harness.PROGRAM], input=keys.replace(b"\r", b"\n"),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                              timeout=30)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        return done.stdout

    def test_a_whole_conversation_is_the_same_in_every_locale(self):
        loadable = {"LOCPATH": TURKISH.folder.name, "LC_ALL": "tr_TR.UTF-8", "LANGUAGE": "tr"}
        screen = self.conversation({})
        keys = ScriptedUser().plan().keys()
        transcript = self.transcript(keys, {})
        self.assertTrue(transcript.endswith("eeeeyvallah.\n".encode()))
        for variables in self.VARIANTS + [loadable]:
            with self.subTest(variables=variables):
                self.assertEqual(self.conversation(variables), screen)
                self.assertEqual(self.transcript(keys, variables), transcript)


if __name__ == "__main__":
    harness.main(needs=("pyte", "faketime"))

// The run's screen on real pseudo-terminals and pipes: what it chooses for
// each kind of output and TERM, its waits, and the terminal given back
// exactly once.
#include "platform/posix/posix_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/posix/pty_pair.h"
#include "testing/memory_terminal.h"

namespace tilkicano {
namespace {

/// A pseudo-terminal of the design size.
struct ScreenPty : Pty {
  ScreenPty() { setSize(80, 25); }
};

// The settings as raw bytes, so that one == compares every field of two snapshots. The zeroed
// start keeps bytes that tcgetattr leaves alone equal as well.
std::string modesOf(int fd) {
  termios t{};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

// The terminal's name and the colour choice come from the case, not from the environment the tests
// run in.
PosixTerminal::Options on(int input, int output, const char* term, bool noColour = false) {
  PosixTerminal::Options options;
  options.inputFd = input;
  options.outputFd = output;
  options.term = term;
  options.noColour = noColour;
  return options;
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PosixScreen, EachOutputAndTerminalGetsItsScreenAndItsWaits) {
  // The first three fields set the case up; the last three say what the output must show.
  struct Case {
    const char* term;
    bool noColour;
    bool toPipe;
    bool drawn;
    bool colour;
    bool cursorColour;
  };
  // A pipe gets the transcript even under a TERM that could draw. The linux rows have colours but
  // no cursor colour, and NO_COLOR takes away both while the screen is still drawn.
  const Case cases[] = {
      {"xterm-256color", false, false, true, true, true},
      {"xterm-256color", true, false, true, false, false},
      {"linux", false, false, true, true, false},
      {"linux", true, false, true, false, false},
      {"dumb", false, false, false, false, false},
      {"", false, false, false, false, false},
      {"xterm-256color", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("TERM=") + c.term + (c.noColour ? " NO_COLOR" : "") +
                             (c.toPipe ? " into a pipe" : "");
    ScreenPty pty;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::chrono::steady_clock::duration waited{};
    {
      // The inner block ends the screen before the output is read, so whatever its destructor
      // writes is part of what is checked.
      PosixTerminal terminal(on(pty.slave, c.toPipe ? fds[1] : pty.slave, c.term, c.noColour));
      PosixScreen screen(terminal, 1'000'000, nullptr);  // ticks of 1 ms
      ScriptedKeyboard keys;
      Console console(screen.sink(), keys);
      console.clearScreen();
      console.printLine("merhaba");
      const auto start = std::chrono::steady_clock::now();
      // 20 ticks of 1 ms make 20 ms: the sleeping waiter must take at least that long, while the
      // transcript's waiter returns without sleeping.
      screen.waiter().waitTicks(20);
      waited = std::chrono::steady_clock::now() - start;
      screen.finish(console.screen());
    }
    // With the last writing end closed, a reader of the pipe meets the end of the data instead of
    // waiting for more.
    close(fds[1]);
    const std::string out = drainFd(c.toPipe ? fds[0] : pty.master);
    close(fds[0]);
    if (c.drawn) {
      EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << name;
      EXPECT_NE(out.find("merhaba"), std::string::npos) << name;
      EXPECT_GE(waited, std::chrono::milliseconds(20)) << name;
    } else {
      // A plain transcript; a terminal's own output processing makes its
      // line end CR LF.
      EXPECT_EQ(out, c.toPipe ? "merhaba\n" : "merhaba\r\n") << name;
      EXPECT_LT(waited, std::chrono::milliseconds(20)) << name;
    }
    EXPECT_EQ(out.find("\x1b[0;37;40m") != std::string::npos, c.colour) << name;
    // OSC 12 sets the cursor's colour and OSC 112 resets it, so a screen that sends the first must
    // also send the second.
    EXPECT_EQ(out.find("\x1b]12;") != std::string::npos, c.cursorColour) << name;
    EXPECT_EQ(out.find("\x1b]112") != std::string::npos, c.cursorColour) << name;
  }
}

TEST(PosixScreen, ADumbTerminalsEchoStandsForTheAnswerOnlyWhereTheTranscriptGoes) {
  for (const bool toPipe : {true, false}) {
    ScreenPty pty;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
      PosixTerminal terminal(on(pty.slave, toPipe ? fds[1] : pty.slave, "dumb"));
      PosixScreen screen(terminal, 0, nullptr);
      ASSERT_EQ(write(pty.master, "ali\r", 4), 4);  // typed ahead
      // The line discipline turns the CR into a line end and echoes it as CR LF. Draining the echo
      // here leaves only the program's own bytes for the check after the block.
      EXPECT_EQ(pty.drain(), "ali\r\n");            // and echoed by the terminal
      Console console(screen.sink(), screen.keyboard());
      EXPECT_EQ(console.readLine(""), "ali");
      screen.finish(console.screen());
    }
    close(fds[1]);
    // A pipe gets the answer; the terminal has it once, from its echo.
    EXPECT_EQ(pty.drain(), toPipe ? "" : "? ");
    // The transcript leaves out "ali" and its line end only when the echo went to the same place;
    // the pipe never saw that echo, so it needs the whole line.
    EXPECT_EQ(drainFd(fds[0]), toPipe ? "? ali\n" : "");
    close(fds[0]);
  }
}

TEST(PosixScreen, TheTerminalIsGivenBackExactlyOnce) {
  // Discards what it is given: this renderer is built only to ask for its restore bytes.
  struct NoOutput : ByteWriter {
    void write(std::string_view) override {}
  } none;
  const std::string restore = TerminalRenderer(none, 80, 25).restoreSequence();
  // finish() once or twice, or not at all (the destructor gives back).
  for (const int finishes : {1, 2, 0}) {
    ScreenPty pty;
    const std::string before = modesOf(pty.slave);
    {
      PosixTerminal terminal(on(pty.slave, pty.slave, "xterm-256color"));
      PosixScreen screen(terminal, 0, nullptr);
      ScriptedKeyboard keys;
      Console console(screen.sink(), keys);
      console.clearScreen();
      console.print("ali");
      // The second call returns at once because the screen is already marked finished, and the
      // destructor then finds no restore bytes owed.
      for (int i = 0; i < finishes; ++i) screen.finish(console.screen());
      // Without finish() the modes are still the program's own at this point; the check after the
      // block covers that case.
      if (finishes > 0) {
        EXPECT_EQ(modesOf(pty.slave), before) << finishes;
      }
    }
    const std::string out = pty.drain();
    EXPECT_EQ(count(out, restore), 1u) << finishes;
    // Nothing may follow the restore bytes, or the terminal would be changed again after it was
    // given back.
    EXPECT_EQ(out.substr(out.size() - restore.size()), restore) << finishes;
    EXPECT_EQ(modesOf(pty.slave), before) << finishes;
  }
}

}  // namespace
}  // namespace tilkicano

// The POSIX transport on real pseudo-terminals and pipes: the modes taken and
// given back, the size, type-ahead, reading only when asked, the end of the
// input and writes that the kernel takes in pieces.
#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/pty_pair.h"

namespace tilkicano {
namespace {

/// What a terminal's modes say, as tcgetattr reads them.
struct TerminalModes {
  bool echo = false;              // ECHO
  bool lineBuffered = false;      // ICANON
  bool signalKeys = false;        // ISIG: Ctrl-C, Ctrl-Z, Ctrl-\ send signals
  bool extendedKeys = false;      // IEXTEN: Ctrl-V, Ctrl-O
  bool flowControl = false;       // IXON: Ctrl-S, Ctrl-Q
  bool crToLf = false;            // ICRNL
  bool outputProcessing = false;  // OPOST
  int minBytes = 0;               // VMIN
  int timeTenths = 0;             // VTIME
  std::string all;                // every field, byte for byte, to compare two readings
};

/// The modes of the terminal on `fd`; nothing when it is not a terminal.

std::optional<TerminalModes> readModes(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return std::nullopt;
  TerminalModes modes;
  modes.echo = (t.c_lflag & ECHO) != 0;
  modes.lineBuffered = (t.c_lflag & ICANON) != 0;
  modes.signalKeys = (t.c_lflag & ISIG) != 0;
  modes.extendedKeys = (t.c_lflag & IEXTEN) != 0;
  modes.flowControl = (t.c_iflag & IXON) != 0;
  modes.crToLf = (t.c_iflag & ICRNL) != 0;
  modes.outputProcessing = (t.c_oflag & OPOST) != 0;
  modes.minBytes = t.c_cc[VMIN];
  modes.timeTenths = t.c_cc[VTIME];
  modes.all.assign(reinterpret_cast<const char*>(&t), sizeof t);
  return modes;
}

/// A pipe whose ends the test can close early.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void closeWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int in() const { return fds[0]; }
  int out() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

void writeAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

PosixTerminal::Options on(int input, int output, std::string term = "xterm-256color") {
  PosixTerminal::Options options;
  options.inputFd = input;
  options.outputFd = output;
  options.term = std::move(term);
  return options;
}

TEST(PosixTerminal, RawModeOnAnInputTerminalForTheRunAndTheOldModesAfter) {
  Pty pty;
  const auto before = readModes(pty.slave);
  ASSERT_TRUE(before);
  ASSERT_TRUE(before->lineBuffered && before->echo);  // a fresh pty is cooked
  {
    PosixTerminal terminal(on(pty.slave, pty.slave));
    terminal.takeBack();
    EXPECT_TRUE(terminal.inputIsTerminal());
    EXPECT_TRUE(terminal.outputIsTerminal());
    const auto during = readModes(pty.slave);
    ASSERT_TRUE(during);
    EXPECT_FALSE(during->echo);
    EXPECT_FALSE(during->lineBuffered);
    EXPECT_FALSE(during->signalKeys);
    EXPECT_FALSE(during->extendedKeys);
    EXPECT_FALSE(during->flowControl);
    EXPECT_FALSE(during->crToLf);
    EXPECT_FALSE(during->outputProcessing);
    EXPECT_EQ(during->minBytes, 1);
    EXPECT_EQ(during->timeTenths, 0);
  }
  const auto after = readModes(pty.slave);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->all, before->all);
}

TEST(PosixTerminal, AnOutputOnlyTerminalKeepsItsLineModeButNeitherEchoNorOutputProcessing) {
  Pty pty;
  Pipe input;
  const auto before = readModes(pty.slave);
  {
    PosixTerminal terminal(on(input.in(), pty.slave));
    terminal.takeBack();
    EXPECT_FALSE(terminal.inputIsTerminal());
    EXPECT_TRUE(terminal.outputIsTerminal());
    const auto during = readModes(pty.slave);
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->lineBuffered);
    EXPECT_TRUE(during->signalKeys);  // Ctrl-C there still interrupts
    EXPECT_FALSE(during->echo);
    EXPECT_FALSE(during->outputProcessing);  // LF stays LF
  }
  EXPECT_EQ(readModes(pty.slave)->all, before->all);
}

TEST(PosixTerminal, SizeFromTheOutputTerminalWith80By25ForWhatIsMissing) {
  struct Case {
    unsigned short columns, rows;
    int width, height;
  };
  const Case cases[] = {
      {80, 25, 80, 25}, {100, 30, 100, 30}, {0, 0, 80, 25}, {132, 0, 132, 25}, {0, 50, 80, 50},
  };
  for (const Case& c : cases) {
    Pty pty;
    pty.setSize(c.columns, c.rows);
    PosixTerminal terminal(on(pty.slave, pty.slave));
    EXPECT_EQ(terminal.width(), c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(terminal.height(), c.height) << c.columns << "x" << c.rows;
  }
  // A transcript is always laid out at the design size.
  Pty pty;
  pty.setSize(100, 30);
  Pipe output;
  PosixTerminal terminal(on(pty.slave, output.out()));
  EXPECT_EQ(terminal.width(), 80);
  EXPECT_EQ(terminal.height(), 25);
}

TEST(PosixTerminal, KeysTypedBeforeTheStartAreKept) {
  Pty pty;
  writeAll(pty.master, "ab");  // typed while the terminal was still cooked
  // Their echo shows that the line discipline holds them.
  EXPECT_EQ(pty.drain(), "ab");
  PosixTerminal terminal(on(pty.slave, pty.slave));
  terminal.takeBack();
  int waiting = 0;
  ASSERT_EQ(ioctl(pty.slave, FIONREAD, &waiting), 0);
  ASSERT_EQ(waiting, 2);
  EXPECT_EQ(terminal.keyboard().readKey(), (Key{KeyKind::Character, 'a'}));
  EXPECT_EQ(terminal.keyboard().readKey(), (Key{KeyKind::Character, 'b'}));
}

TEST(PosixTerminal, ATerminalThatCannotMoveItsCursorKeepsItsModesAndHandsOverLines) {
  for (const char* term : {"", "dumb"}) {
    Pty pty;
    pty.setSize(100, 30);
    const auto before = readModes(pty.slave);
    PosixTerminal terminal(on(pty.slave, pty.slave, term));
    EXPECT_FALSE(terminal.drawsScreen()) << term;
    EXPECT_TRUE(terminal.linesAtATime()) << term;
    EXPECT_TRUE(terminal.changedModes().empty()) << term;
    EXPECT_EQ(readModes(pty.slave)->all, before->all) << term;
    EXPECT_EQ(terminal.width(), 80) << term;  // laid out at the design size
    EXPECT_EQ(terminal.height(), 25) << term;
    // The terminal edits the line itself; the program gets it when it ends.
    writeAll(pty.master, "ax\177b\r");  // \177: DEL, the erase key
    Keyboard& keyboard = terminal.keyboard();
    EXPECT_EQ(keyboard.readKey(), (Key{KeyKind::Character, 'a'})) << term;
    EXPECT_EQ(keyboard.readKey(), (Key{KeyKind::Character, 'b'})) << term;
    EXPECT_EQ(keyboard.readKey()->kind, KeyKind::Enter) << term;
  }
}

TEST(PosixTerminal, WhichTerminalsMoveTheCursor) {
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"dumb", false}, {"xterm-256color", true}, {"linux", true}, {"vt100", true},
  };
  for (const auto& [term, moves] : cases) EXPECT_EQ(cursorMoves(term), moves) << term;
}

TEST(PosixTerminal, PipedKeysThenNothingAtTheEndOfTheInput) {
  Pipe input;
  Pipe output;
  writeAll(input.out(), "ab\r");
  input.closeWrite();
  PosixTerminal terminal(on(input.in(), output.out()));
  Keyboard& keyboard = terminal.keyboard();
  EXPECT_EQ(keyboard.readKey(), (Key{KeyKind::Character, 'a'}));
  EXPECT_EQ(keyboard.readKey(), (Key{KeyKind::Character, 'b'}));
  EXPECT_EQ(keyboard.readKey()->kind, KeyKind::Enter);
  EXPECT_FALSE(keyboard.readKey());
  EXPECT_FALSE(keyboard.readKey());  // and at once again, without a read
}

TEST(PosixTerminal, BytesAreReadOnlyWhenAKeyIsAskedForAndNoneIsQueued) {
  Pipe input;
  Pipe output;
  const std::size_t total = 3 * DecodingKeyboard::kReadChunk + 10;
  writeAll(input.out(), std::string(total, 'x'));
  PosixTerminal terminal(on(input.in(), output.out()));
  int waiting = 0;
  ASSERT_EQ(ioctl(input.in(), FIONREAD, &waiting), 0);
  EXPECT_EQ(static_cast<std::size_t>(waiting), total);
  for (std::size_t i = 0; i < DecodingKeyboard::kReadChunk; ++i) {
    ASSERT_EQ(terminal.keyboard().readKey(), (Key{KeyKind::Character, 'x'}));
  }
  ASSERT_EQ(ioctl(input.in(), FIONREAD, &waiting), 0);
  EXPECT_EQ(static_cast<std::size_t>(waiting), total - DecodingKeyboard::kReadChunk);
  terminal.keyboard().readKey();
  ASSERT_EQ(ioctl(input.in(), FIONREAD, &waiting), 0);
  EXPECT_EQ(static_cast<std::size_t>(waiting), total - 2 * DecodingKeyboard::kReadChunk);
}

TEST(PosixTerminal, ALoneEscWaitsForTheTimeoutAndASplitSequenceStaysWhole) {
  using Clock = std::chrono::steady_clock;
  const auto timeout = std::chrono::milliseconds(KeyDecoder::kEscapeTimeoutMs);
  struct Case {
    const char* name;
    std::string first, later;  // `later` comes 10 ms after `first`
    KeyKind expected;
    bool waitsTheTimeout;
  };
  const Case cases[] = {
      {"lone Esc", "\x1b", "", KeyKind::Escape, true},
      {"Esc and a letter in two reads", "\x1b", "a", KeyKind::Beep, false},  // Alt-a
      {"an arrow in two reads", "\x1b[", "D", KeyKind::Left, false},
  };
  for (const Case& c : cases) {
    Pipe input;
    Pipe output;
    PosixTerminal terminal(on(input.in(), output.out()));
    const auto start = Clock::now();
    writeAll(input.out(), c.first);
    Clock::duration laterAfter{};
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!c.later.empty()) writeAll(input.out(), c.later);
      laterAfter = Clock::now() - start;
    });
    const std::optional<Key> key = terminal.keyboard().readKey();
    const auto took = Clock::now() - start;
    later.join();
    if (!c.later.empty() && laterAfter >= timeout) {
      // The rest came too late to be part of the sequence: this case tells
      // nothing on so busy a machine, the cases after it still run.
      std::cerr << "note: " << c.name << " skipped, the machine is too busy to send the rest in "
                << "time\n";
      continue;
    }
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->kind, c.expected) << c.name;
    if (c.waitsTheTimeout) {
      EXPECT_GE(took, timeout) << c.name;
    } else {
      EXPECT_LT(took, timeout) << c.name;
    }
    EXPECT_LT(took, timeout + std::chrono::milliseconds(500)) << c.name;
  }
}

TEST(FdWriter, EveryByteArrivesThroughANonBlockingPipeTakenInPieces) {
  Pipe pipe;
  fcntl(pipe.out(), F_SETFL, fcntl(pipe.out(), F_GETFL) | O_NONBLOCK);
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];  // small reads, so the writer meets a full pipe
    for (;;) {
      const ssize_t n = read(pipe.in(), buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  FdWriter writer(pipe.out(), nullptr);
  writer.write(sent);
  EXPECT_FALSE(writer.broken());
  pipe.closeWrite();
  reader.join();
  EXPECT_EQ(received, sent);
}

TEST(FdWriter, AClosedOutputIsDroppedWithoutAnError) {
  auto* previous = std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.closeRead();
  FdWriter writer(pipe.out(), nullptr);
  writer.write("lost");
  EXPECT_TRUE(writer.broken());
  writer.write("lost too");
  EXPECT_TRUE(writer.broken());
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace tilkicano

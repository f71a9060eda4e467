// Test fixtures of the POSIX room's tests, never linked into the program: a
// pseudo-terminal pair whose master side the test plays as the user, and
// what has arrived on a descriptor within a short while.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace tilkicano {

/// Everything that arrives on `fd` until it has been silent for `waitMs`.
inline std::string drainFd(int fd, int waitMs = 50) {
  std::string out;
  pollfd pfd{fd, POLLIN, 0};
  while (poll(&pfd, 1, waitMs) > 0) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

/// A pseudo-terminal pair; the program under test gets the slave side.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void setSize(unsigned short columns, unsigned short rows) const {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  }
  /// What the program wrote, as far as it arrives within `waitMs`.
  std::string drain(int waitMs = 50) const { return drainFd(master, waitMs); }
  int master = -1;
  int slave = -1;
};

}  // namespace tilkicano

// The recording's file on write(2).
#include "platform/posix/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tilkicano {

RecordingFile::RecordingFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) {
    error_ = errno;
    exists_ = error_ == EEXIST;
    return;
  }
  created_ = true;
}

RecordingFile::RecordingFile(int fd) {
  struct stat info {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (flags & O_ACCMODE) == O_RDONLY || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 ||
      ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) {
    error_ = flags < 0 ? errno : EBADF;
    return;
  }
  fd_ = fd;
  created_ = true;
  size_ = static_cast<long long>(info.st_size);
}

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordingFile::append(std::string_view line) {
  if (!open()) return false;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    error_ = n < 0 ? errno : ENOSPC;
    // The part of the line that went out is taken back: the file ends with
    // a whole line.
    if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      // Nothing more can be done for the file; the recording stops anyway.
    }
    return false;
  }
  size_ += static_cast<long long>(line.size());
  return true;
}

}  // namespace tilkicano

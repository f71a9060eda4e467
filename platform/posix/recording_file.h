// The file a recording of the run goes to: created new, one whole line
// appended by each write(2).
#pragma once

#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace tilkicano {

/// A new file, never one that exists (O_CREAT | O_EXCL). Each line goes out
/// in write(2) calls of its own, so that once append() returns it is with
/// the kernel and a kill of the program keeps it. A line that cannot be
/// written whole (a full disk, an I/O error) is cut off again, so that the
/// file ends with the line before it, and nothing more is written.
class RecordingFile : public LineAppender {
 public:
  /// Creates `path` for writing. See exists() and error().
  explicit RecordingFile(const std::string& path);
  /// Takes `fd`, a regular file open for writing that whoever started the
  /// program made for the recording; its writes go to the file's end. A
  /// descriptor that is not such a file counts as a file not created.
  explicit RecordingFile(int fd);
  ~RecordingFile() override;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  bool append(std::string_view line) override;

  /// The file was not created because something stands at `path` already.
  bool exists() const { return exists_; }
  /// True while the file takes lines.
  bool open() const { return fd_ >= 0 && error_ == 0; }
  /// Whether the file was ever created.
  bool created() const { return created_; }
  /// The errno of the failure (of the creation or of a write); 0 for none.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  bool exists_ = false;
  bool created_ = false;
  int error_ = 0;
  long long size_ = 0;  // the bytes of the whole lines written
};

}  // namespace tilkicano

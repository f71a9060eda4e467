// The page's recording of a conversation: the recorder's lines and the plain
// transcript handed to the page's script (recording.js), which keeps them
// for the save control.
#pragma once

#include <string_view>

#include "terminal/terminal.h"

namespace tilkicano {

/// The recording's file in the page: each line goes to the page at once. The
/// page keeps a bounded number of bytes; past them the line is refused and
/// the recording stops.
class PageRecordingFile : public LineAppender {
 public:
  bool append(std::string_view line) override;
};

/// The transcript's text, handed to the page as it is printed.
class PageTranscriptWriter : public ByteWriter {
 public:
  void write(std::string_view bytes) override;
};

/// Seconds since 1970 by the browser's clock, for the recording's header.
long long pageTimestamp();

}  // namespace tilkicano

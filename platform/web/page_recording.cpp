// The recording's lines and the transcript, handed to the page's script.
#include "platform/web/page_recording.h"

#include <emscripten.h>

namespace tilkicano {
namespace {

// clang-format off
// 1 when the page took the line (UTF-8, its line end included).
EM_JS(int, pageRecordLine, (const char* bytes, int length), {
  return Module.tilkicanoRecordLine(HEAPU8.slice(bytes, bytes + length)) ? 1 : 0;
});

// Appends text of the transcript (UTF-8).
EM_JS(void, pageTranscript, (const char* bytes, int length), {
  Module.tilkicanoTranscript(HEAPU8.slice(bytes, bytes + length));
});

EM_JS(double, pageNowSeconds, (), {
  return Math.floor(Date.now() / 1000);
});
// clang-format on

}  // namespace

bool PageRecordingFile::append(std::string_view line) {
  return pageRecordLine(line.data(), static_cast<int>(line.size())) != 0;
}

void PageTranscriptWriter::write(std::string_view bytes) {
  if (!bytes.empty()) pageTranscript(bytes.data(), static_cast<int>(bytes.size()));
}

long long pageTimestamp() { return static_cast<long long>(pageNowSeconds()); }

}  // namespace tilkicano

// The recording's lines, handed to the page's script.
#include "platform/web/page_recording.h"

#include <emscripten.h>

namespace tilkicano {
namespace {

// clang-format off
// 1 when the page took the line (UTF-8, its line end included).
EM_JS(int, pageRecordLine, (const char* bytes, int length), {
  return Module.tilkicanoRecordLine(HEAPU8.slice(bytes, bytes + length)) ? 1 : 0;
});

EM_JS(double, pageNowSeconds, (), {
  return Math.floor(Date.now() / 1000);
});
// clang-format on

}  // namespace

bool PageRecordingFile::append(std::string_view line) {
  return pageRecordLine(line.data(), static_cast<int>(line.size())) != 0;
}

long long pageTimestamp() { return static_cast<long long>(pageNowSeconds()); }

}  // namespace tilkicano

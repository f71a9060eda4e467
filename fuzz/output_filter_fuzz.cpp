// Feeds arbitrary bytes to the filter of recorded output in arbitrary
// pieces, and checks that what comes out holds no control byte outside the
// renderer's own sequences: read back, the output is text and those
// sequences, whole, and filtering it again changes nothing.
//
// Input: the first byte chooses the length of the pieces; the rest is the
// recorded output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/output_filter.h"

namespace {

// The renderer's sequences as output_filter.h lists them, read at the start
// of `text`: their length, or 0.
std::size_t sequenceAt(std::string_view text) {
  if (text.size() < 2 || text[0] != '\x1b') return 0;
  if (text[1] == '7' || text[1] == '8' || text[1] == 'M') return 2;
  for (std::string_view whole :
       {std::string_view("\x1b]12;rgb:aa/aa/aa\x1b\\"), std::string_view("\x1b]112\x07")})
    if (text.substr(0, whole.size()) == whole) return whole.size();
  if (text[1] != '[') return 0;
  // A CSI: parameters of digits, ';' and '?', a space before q, a final.
  std::size_t at = 2;
  while (at < text.size() && at < 16 &&
         ((text[at] >= '0' && text[at] <= '9') || text[at] == ';' || text[at] == '?' ||
          text[at] == ' '))
    ++at;
  if (at >= text.size()) return 0;
  return std::string_view("mJrHABCDlhqc").find(text[at]) == std::string_view::npos ? 0 : at + 1;
}

void check(std::string_view out) {
  for (std::size_t at = 0; at < out.size();) {
    const auto byte = static_cast<unsigned char>(out[at]);
    if (byte == 0x1b) {
      const std::size_t length = sequenceAt(out.substr(at));
      if (length == 0) __builtin_trap();
      at += length;
    } else if (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\a') {
      __builtin_trap();
    } else if (byte == 0x7f || (byte >= 0x80 && byte < 0xc2) || byte > 0xf4) {
      __builtin_trap();  // DEL, or a byte no character starts with
    } else if (byte == 0xc2 && at + 1 < out.size() &&
               static_cast<unsigned char>(out[at + 1]) < 0xa0) {
      __builtin_trap();  // a C1 control
    } else if (byte >= 0xc2) {
      const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
      if (at + length > out.size()) __builtin_trap();  // a character cut off
      for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(out[at + i]) & 0xc0) != 0x80) __builtin_trap();
      at += length;
    } else {
      ++at;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tilkicano::OutputFilter filter;
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t before = out.size();
    filter.feed(bytes.substr(at, piece), out);
    check(std::string_view(out).substr(before));  // whole pieces after every call
  }
  if (out.size() > bytes.size()) __builtin_trap();
  tilkicano::OutputFilter again;
  if (again.take(out) != out) __builtin_trap();  // what passed passes again, unchanged
  return 0;
}

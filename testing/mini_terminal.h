// A small terminal emulator for tests: it follows exactly the sequences a
// VT-style terminal honours and records anything else as a fault, so that a
// test can hold the renderer's bytes against the screen model.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/terminal.h"

namespace tilkicano {

/// A minimal VT emulator: UTF-8 glyphs with pending wrap, CR, LF and RI with
/// a scroll region, CUP, CUU/CUD/CUF/CUB, DECSTBM, ED 2, DECSC/DECRC,
/// DECTCEM, cursor shapes, the cursor colour (OSC 12 and 112, ended by ST or BEL)
/// and SGR (ignored). Any other control byte fails.
class MiniTerminal : public ByteWriter {
 public:
  MiniTerminal(int width, int height)
      : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height), U' ') {}

  void write(std::string_view bytes) override {
    ++writes;
    for (char ch : bytes) feed(static_cast<unsigned char>(ch));
  }

  char32_t at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
  }
  /// One row as UTF-8 with its trailing blanks removed.
  std::string rowText(int r) const {
    std::string text;
    for (int c = 1; c <= width_; ++c) appendUtf8(text, at(r, c));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int height() const { return height_; }
  int row = 1, column = 1;
  bool pending = false, visible = true;
  int top = 1, bottom = 0;
  int bells = 0, writes = 0;
  std::string shape;
  /// The cursor colour set by OSC 12; empty while it is the terminal's own.
  std::string cursorColour;
  std::vector<std::string> faults;

 private:
  void scrollUp() {
    for (int r = top; r < bottom; ++r)
      for (int c = 1; c <= width_; ++c) cell(r, c) = at(r + 1, c);
    for (int c = 1; c <= width_; ++c) cell(bottom, c) = U' ';
  }
  void scrollDown() {
    for (int r = bottom; r > top; --r)
      for (int c = 1; c <= width_; ++c) cell(r, c) = at(r - 1, c);
    for (int c = 1; c <= width_; ++c) cell(top, c) = U' ';
  }
  char32_t& cell(int r, int c) {
    return cells_[static_cast<std::size_t>((r - 1) * width_ + c - 1)];
  }
  int bottomMargin() const { return bottom == 0 ? height_ : bottom; }
  void lineFeed() {
    pending = false;
    if (row == bottomMargin()) {
      const int b = bottom;
      bottom = bottomMargin();
      scrollUp();
      bottom = b;
    } else if (row < height_) {
      ++row;
    }
  }
  void glyph(char32_t g) {
    if (pending) {
      column = 1;
      lineFeed();
    }
    cell(row, column) = g;
    if (column == width_)
      pending = true;
    else
      ++column;
  }
  void osc(const std::string& text) {
    if (text.rfind("12;", 0) == 0 && text.size() > 3)
      cursorColour = text.substr(3);
    else if (text == "112")
      cursorColour.clear();
    else
      faults.push_back("OSC " + text);
  }
  // The cursor shape as a letter and its number, "q2" or "c4". Made by
  // appending to an empty string: g++ 12 at -O3 warns falsely (-Wrestrict)
  // on `"q" + std::to_string(n)` and on assigning a short literal.
  static std::string shapeOf(char kind, int number) {
    std::string text(1, kind);
    text += std::to_string(number);
    return text;
  }
  void csi(const std::string& params, char intermediate, char final) {
    const bool privateMode = !params.empty() && params[0] == '?';
    std::vector<int> p;
    std::string body = privateMode ? params.substr(1) : params;
    std::size_t pos = 0;
    while (pos <= body.size() && !body.empty()) {
      std::size_t semi = body.find(';', pos);
      std::string part =
          body.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
      p.push_back(part.empty() ? 0 : std::stoi(part));
      if (semi == std::string::npos) break;
      pos = semi + 1;
    }
    auto arg = [&](std::size_t i, int def) { return i < p.size() && p[i] != 0 ? p[i] : def; };
    if (intermediate == ' ' && final == 'q') {
      shape = shapeOf('q', arg(0, 0));
      return;
    }
    // clang-format off
    switch (final) {
      case 'H': row = std::clamp(arg(0, 1), 1, height_); column = std::clamp(arg(1, 1), 1, width_); pending = false; break;
      case 'A': row = std::max(row - arg(0, 1), 1); pending = false; break;
      case 'B': row = std::min(row + arg(0, 1), height_); pending = false; break;
      case 'C': column = std::min(column + arg(0, 1), width_); pending = false; break;
      case 'D': column = std::max(column - arg(0, 1), 1); pending = false; break;
      case 'r':
        if (p.empty()) { top = 1; bottom = 0; } else { top = arg(0, 1); bottom = arg(1, height_); }
        row = 1; column = 1; pending = false;
        break;
      case 'J':
        if (arg(0, 0) == 2) std::fill(cells_.begin(), cells_.end(), U' ');
        else faults.push_back("ED " + params);
        break;
      case 'm': break;
      case 'h': case 'l':
        if (privateMode && arg(0, 0) == 25) visible = final == 'h'; else faults.push_back("mode " + params);
        break;
      case 'c': if (privateMode) shape = shapeOf('c', arg(0, 0)); break;
      default: faults.push_back(std::string("CSI ") + params + final);
    }
    // clang-format on
  }
  void feed(unsigned char b) {
    if (state_ == 1) {  // after ESC
      state_ = 0;
      if (b == '[') {
        state_ = 2;
        params_.clear();
        intermediate_ = 0;
        return;
      }
      if (b == ']') {
        state_ = 3;
        params_.clear();
        return;
      }
      if (b == '7') {
        saved_ = {row, column};
        return;
      }
      if (b == '8') {
        row = saved_.first;
        column = saved_.second;
        pending = false;
        return;
      }
      if (b == 'M') {
        pending = false;
        if (row == top)
          scrollDown();
        else if (row > 1)
          --row;
        return;
      }
      faults.push_back(std::string("ESC ") + static_cast<char>(b));
      return;
    }
    if (state_ == 2) {
      if (b >= 0x30 && b <= 0x3F) {
        params_.push_back(static_cast<char>(b));
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {
        intermediate_ = static_cast<char>(b);
        return;
      }
      state_ = 0;
      csi(params_, intermediate_, static_cast<char>(b));
      return;
    }
    if (state_ == 4) {  // ESC inside an OSC string: ST ends it
      state_ = 0;
      if (b == '\\')
        osc(params_);
      else
        faults.push_back("OSC " + params_);
      return;
    }
    if (state_ == 3) {  // an OSC string, up to ST or BEL
      if (b == 0x1B) {
        state_ = 4;
      } else if (b == 0x07) {
        state_ = 0;
        osc(params_);
      } else if (b < 0x20 || params_.size() > 64) {
        state_ = 0;
        faults.push_back("OSC " + params_);
      } else {
        params_.push_back(static_cast<char>(b));
      }
      return;
    }
    if (utf8Left_ > 0) {
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) glyph(cp_);
      return;
    }
    if (b == 0x1B) {
      state_ = 1;
      return;
    }
    if (b == '\r') {
      column = 1;
      pending = false;
      return;
    }
    if (b == '\n') {
      lineFeed();
      return;
    }
    if (b == 0x07) {
      ++bells;
      return;
    }
    if (b < 0x20 || b == 0x7F) {
      faults.push_back("control " + std::to_string(b));
      return;
    }
    if (b < 0x80) {
      glyph(b);
      return;
    }
    if ((b & 0xE0) == 0xC0) {
      cp_ = b & 0x1F;
      utf8Left_ = 1;
      return;
    }
    if ((b & 0xF0) == 0xE0) {
      cp_ = b & 0x0F;
      utf8Left_ = 2;
      return;
    }
    faults.push_back("utf8 " + std::to_string(b));
  }

  int width_, height_;
  std::vector<char32_t> cells_;
  int state_ = 0;
  std::string params_;
  char intermediate_ = 0;
  char32_t cp_ = 0;
  int utf8Left_ = 0;
  std::pair<int, int> saved_{1, 1};
};

}  // namespace tilkicano

// The program's few English words: the refusals of an answer and the mark of
// a break, kept in one place so that what shows them beside the screen (the
// web page's log for a screen reader) takes them from here.
#pragma once

#include <array>
#include <string_view>

namespace tilkicano {

inline constexpr std::string_view kRedoFromStart = "Redo from start";
inline constexpr std::string_view kTypeMismatch = "Type mismatch";
inline constexpr std::string_view kOverflow = "Overflow";
/// Written after the typed text when a line input is broken off.
inline constexpr std::string_view kBreakMark = "*Break*";

/// The English texts that stand as whole lines of the screen.
inline constexpr std::array<std::string_view, 3> kEnglishLines = {kRedoFromStart, kTypeMismatch,
                                                                  kOverflow};

}  // namespace tilkicano

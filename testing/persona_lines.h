// The persona's fixed lines as the screen shows them, for tests that read
// them back.
#pragma once

namespace tilkicano {

/// The five laughter lines, UTF-8, by their pick 1..5 (0 is no line).
inline constexpr const char* kLaughs[6] = {
    "",
    "eki!eki!eki!  köh!köh!köh! ayy nekadar neşeliyim!!",
    "neee? hahhahahahhahhhhayyyy!!  kafadan kopardım gene!!   hehe!",
    "he he he he...",
    "hahahaha!! ay ben ölmiiim emi!",
    "kah!keh!koh!küh!  hahahahaha!!! hihihihi!!  ve de  hohoho!",
};

}  // namespace tilkicano

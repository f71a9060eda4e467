// The two joke slots, the six jokes with their no-repeat rule, and the
// morals. This header is the door of the jokes subsystem.
#pragma once

#include "stage/stage.h"

namespace tilkicano {

/// Laugh, announcement, a joke, a moral, a laugh and a pause.
void tellFirstJoke(Stage& stage);
/// Announcement and a joke.
void tellSecondJoke(Stage& stage);

}  // namespace tilkicano

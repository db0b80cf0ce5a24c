// The "Skip lesson" button of the exercise view. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::skip_lesson {

// Moves on to the next exercise without scoring the one on screen; the lesson stays in play.
ui::Element SkipLesson();

}  // namespace ludora::components::skip_lesson

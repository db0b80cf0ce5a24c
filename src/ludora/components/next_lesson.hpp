// The "Next lesson" button of the exercise view. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::next_lesson {

// Scores the exercise on screen and shows the next exercise, which may be of the same lesson.
ui::Element NextLesson();

}  // namespace ludora::components::next_lesson

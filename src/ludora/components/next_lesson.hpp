// The "Next lesson" button of the exercise view. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::next_lesson {

ui::Element NextLesson();

}  // namespace ludora::components::next_lesson

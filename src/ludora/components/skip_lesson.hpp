// The "Skip lesson" button of the exercise view. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::skip_lesson {

ui::Element SkipLesson();

}  // namespace ludora::components::skip_lesson

// The "Master lesson" button of the exercise view. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::master_lesson {

ui::Element MasterLesson();

}  // namespace ludora::components::master_lesson

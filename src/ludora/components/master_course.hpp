// The "Master course" button of the exercise view. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::master_course {

ui::Element MasterCourse();

}  // namespace ludora::components::master_course

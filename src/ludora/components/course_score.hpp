// One row of a score list: a course's display name and its score label. It asks the engine for
// the score and the mastered mark at every render, and follows the engine and the settings.
// UI thread only.
#pragma once

#include "ui/element.hpp"
#include "vantu/interned_string.hpp"

namespace ludora::components::course_score {

struct CourseScoreProps {
  vantu::InternedString id;
  bool operator==(const CourseScoreProps&) const = default;
};

ui::Element CourseScore(const CourseScoreProps& props);

}  // namespace ludora::components::course_score

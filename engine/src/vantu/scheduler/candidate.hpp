// One exercise that may go into a batch, with the scores and counts its weight is made of.
// Plain data.
#pragma once

#include <cstdint>

#include "vantu/interned_string.hpp"

namespace vantu::scheduler {

struct BatchCandidate {
  InternedString exercise_id;
  InternedString lesson_id;
  InternedString course_id;
  std::uint64_t trial_count = 0;
  std::uint64_t handout_count = 0;
  // The lesson's walk depth plus 1 (0.0 for a review-list exercise).
  float depth = 0.0F;
  float exercise_score = 0.0F;
  float lesson_score = 0.0F;
  float course_score = 0.0F;
  bool operator==(const BatchCandidate&) const = default;
};

}  // namespace vantu::scheduler

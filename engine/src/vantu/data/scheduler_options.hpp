// The small value types that the scheduler, the scorers and the score stores pass between
// them: scheduler options, the passing-score rule, mastery windows and scores, trials and
// rewards. Plain copyable data.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::data {

// The passing score of a lesson at a given depth of the walk.
struct PassingScoreOptions {
  struct Fixed {
    float score;
    bool operator==(const Fixed&) const = default;
  };
  struct Stepped {
    float start;
    float step;
    std::uint64_t max_steps;
    bool operator==(const Stepped&) const = default;
  };
  std::variant<Fixed, Stepped> value = Stepped{3.5F, 0.01F, 25};

  // Never fails; the result is capped at 5.0 (a NaN also gives 5.0).
  float compute_score(std::uint64_t depth) const;
  bool operator==(const PassingScoreOptions&) const = default;
};

// One score band and the share of a batch drawn from it.
struct MasteryWindow {
  float range_start;
  float range_end;
  float share;
  bool operator==(const MasteryWindow&) const = default;
};

struct SchedulerOptions {
  PassingScoreOptions passing_score;
  std::uint64_t batch_size = 50;
  std::uint64_t scores_per_exercise = 10;
  std::uint64_t rewards_per_unit = 5;
  MasteryWindow new_window{0.0F, 0.1F, 0.3F};
  MasteryWindow weak_window{0.1F, 2.5F, 0.2F};
  MasteryWindow fair_window{2.5F, 3.75F, 0.2F};
  MasteryWindow strong_window{3.75F, 4.5F, 0.2F};
  MasteryWindow mastered_window{4.5F, 5.0F, 0.1F};
  float supersede_threshold = 4.0F;

  // Nothing, or the first failed test's message.
  Result<void, ChainedError> verify() const;
  bool operator==(const SchedulerOptions&) const = default;
};

// The score the tutor gives one exercise trial.
enum class MasteryScore { One, Two, Three, Four, Five };

// The stored value: One is 1.0 ... Five is 5.0.
float mastery_value(MasteryScore score);

// One stored score of an exercise.
struct ExerciseTrial {
  float score = 0.0F;
  std::int64_t timestamp = 0;
  bool operator==(const ExerciseTrial&) const = default;
};

// One reward recorded for a lesson or course.
struct RewardEntry {
  std::int64_t timestamp = 0;
  float reward = 0.0F;
  float weight = 0.0F;
  bool operator==(const RewardEntry&) const = default;
};

}  // namespace vantu::data

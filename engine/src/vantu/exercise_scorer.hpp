// Turns an exercise's newest trials into one score on the 0-to-5 scale: recent trials count
// most, and each trial fades over the following days toward a floor that rises, and a rate
// that slows, with the number of newer trials. Stateless; callable from any thread.
#pragma once

#include <span>
#include <utility>

#include "vantu/clock.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::exercise_scorer {

class ExerciseScorer {
 public:
  virtual ~ExerciseScorer() = default;
  // `trials` newest first; fails when they are out of that order.
  virtual Result<float, ChainedError> score(
      std::span<const data::ExerciseTrial> trials) const = 0;
};

class ExponentialDecayScorer final : public ExerciseScorer {
 public:
  explicit ExponentialDecayScorer(UnixClock clock = unix_now) : clock_(std::move(clock)) {}
  Result<float, ChainedError> score(std::span<const data::ExerciseTrial> trials) const override;

 private:
  UnixClock clock_;
};

}  // namespace vantu::exercise_scorer

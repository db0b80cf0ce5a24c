// One scheduler call's walk: the graph's view pinned when the call began, the trials read
// ahead for it, and the scheduler data's component handles, with the small questions the
// scheduler's parts ask of the graph and the blacklist. The scheduler makes one at the start
// of each call and hands it by reference to the candidate search, the unit scorer, the reward
// propagator and the batch selection; it ends with the call, and with it what it read.
//
// Not thread-safe: a walk belongs to the one call, on the caller's thread, that made it. The
// view needs no lock (it never changes); the questions take the blacklist's lock shared; the
// trials are read ahead from the practice stats the unit scorer holds shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/graph.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/result.hpp"
#include "vantu/scheduler/scheduler_data.hpp"
#include "vantu/ustr_flat_map.hpp"

namespace vantu::scheduler {

class Walk {
 public:
  // Takes the graph's lock shared once, for its current view; `data` must outlive the walk.
  explicit Walk(const data::SchedulerData& data);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  const data::SchedulerData& data() const noexcept { return data_; }
  const graph::GraphView& graph() const noexcept { return *view_; }

  // The trials read ahead, for the unit scorer only. Its first exercise with none scored asks
  // with `read_all`: every exercise's newest `per_exercise` trials are read in one go, unless
  // the store declines (a history larger than the library). From then on an exercise's trials
  // are handed out once, empty for one without an entry; none means nothing is read ahead and
  // the caller reads the store. `stats` is the scorer's shared hold of the practice stats.
  std::optional<std::vector<ExerciseTrial>> take_trials_read_ahead(
      InternedString exercise, const practice_stats::PracticeStats& stats,
      std::uint64_t per_exercise, bool read_all) {
    if (read_all && !trials_ahead_) {
      trials_ahead_ = stats.get_all_scores(per_exercise, view_->unit_count());
    }
    if (!trials_ahead_) return std::nullopt;
    std::vector<ExerciseTrial> taken;
    if (auto* ahead = trials_ahead_->find(exercise)) {
      taken = std::move(*ahead);
      trials_ahead_->erase(exercise);
    }
    return taken;
  }
  // Every score is invalidated: what was read ahead may be stale.
  void forget_trials_read_ahead() noexcept { trials_ahead_.reset(); }

  // The units exactly `depth` dependency steps below the unit; a chain that ends sooner
  // gives its last unit. Only units the graph knows; duplicates stay.
  std::vector<InternedString> get_dependencies_at_depth(InternedString unit,
                                                        std::uint64_t depth) const;

  // The lesson's exercises that are not blacklisted; none when the lesson or its course is.
  std::vector<InternedString> all_valid_exercises_in_lesson(InternedString lesson) const;
  // The same for a unit of any type; nothing for a unit the graph does not know.
  std::vector<InternedString> all_valid_exercises(InternedString unit) const;

  Result<InternedString, ChainedError> require_lesson_course(InternedString lesson) const;
  Result<UnitType, ChainedError> require_unit_type(InternedString unit) const;

 private:
  const data::SchedulerData& data_;
  std::shared_ptr<const graph::GraphView> view_;
  // An exercise without an entry has no trials.
  std::optional<UstrFlatMap<std::vector<ExerciseTrial>>> trials_ahead_;
};

}  // namespace vantu::scheduler

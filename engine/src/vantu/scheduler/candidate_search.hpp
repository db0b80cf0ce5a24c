// The candidate search of one batch: walks the unit graph depth first from the units that
// depend on nothing (or from where the batch's filter points), collects the exercises of
// every lesson it passes as candidates, and does not go past a lesson whose exercises score,
// on average, below the passing score for its depth.
//
// Made by the scheduler for one call, over that call's walk, its unit scorer and its random
// source; not thread-safe, like all three. Component locks are taken shared, one question at
// a time (the hand-out counts' once per lesson).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <variant>
#include <vector>

#include "vantu/data/filter.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/scheduler/candidate.hpp"
#include "vantu/scheduler/scheduler_data.hpp"
#include "vantu/scheduler/unit_scorer.hpp"
#include "vantu/scheduler/walk.hpp"

namespace vantu::scheduler {

// The optional restriction of a batch: a unit filter or a running study session.
using BatchFilter = std::variant<UnitFilter, StudySessionData>;

using Clock = std::function<std::chrono::system_clock::time_point()>;

class CandidateSearch {
 public:
  using Filter = std::optional<KeyValueFilter>;
  using StartList = std::vector<std::pair<InternedString, std::uint64_t>>;

  // `clock` gives the time that picks a study session's active part.
  CandidateSearch(Walk& walk, const unit_scorer::UnitScorer& scorer, std::mt19937_64& rng,
                  const Clock& clock) noexcept
      : walk_(walk), scorer_(scorer), rng_(rng), clock_(clock) {}

  Result<std::vector<BatchCandidate>, ChainedError> gather_candidates(
      const std::optional<BatchFilter>& filter) const;

  // The parts of the walk that the tests look at.
  StartList get_starting_points(const Filter& filter) const;
  bool dependencies_satisfied(InternedString unit, std::uint64_t depth, const Filter& filter) const;
  Result<bool, ChainedError> passes_metadata_filter(InternedString unit,
                                                    const Filter& filter) const;

 private:
  Result<std::vector<BatchCandidate>, ChainedError> gather_unit_filter_candidates(
      const UnitFilter& filter) const;
  Result<std::vector<BatchCandidate>, ChainedError> review_list_candidates() const;
  Result<std::vector<BatchCandidate>, ChainedError> find_candidates(const StartList& start,
                                                                    const Filter& filter) const;
  Result<std::vector<BatchCandidate>, ChainedError> find_course_filter_candidates(
      const std::vector<InternedString>& courses) const;
  // The units whose dependencies are satisfied, in their order.
  std::vector<InternedString> with_dependencies_satisfied(
      std::optional<graph::GraphView::Members> units, std::uint64_t depth,
      const Filter& filter) const;
  std::vector<InternedString> get_course_valid_starting_lessons(InternedString course,
                                                                std::uint64_t depth,
                                                                const Filter& filter) const;
  std::vector<InternedString> get_valid_dependents(InternedString unit, std::uint64_t depth,
                                                   const Filter& filter) const;
  // Whether the walk passes the lesson by: no candidates taken, its dependents still pushed.
  bool skip_lesson(InternedString lesson, const Filter& filter) const;
  bool unit_has_manifest(InternedString unit) const;
  bool is_superseded(InternedString unit) const;

  // The lesson's candidates and the mean of their exercise scores.
  Result<std::pair<std::vector<BatchCandidate>, float>, ChainedError> get_lesson_candidates(
      InternedString lesson, std::uint64_t depth) const;
  // `lesson_course_scores` carries the lesson's and the course's scores from one exercise of
  // a lesson to the next (computed when empty).
  Result<BatchCandidate, ChainedError> make_candidate(
      InternedString exercise, InternedString lesson, InternedString course, float depth,
      std::optional<std::pair<float, float>>& lesson_course_scores,
      const data::HandoutCounts& handouts) const;
  // The walk's step at a lesson: takes its candidates unless it is skipped, and pushes its
  // dependents unless it holds them back (below the passing score). False when it holds them
  // back with ten batches' worth of candidates found: the walk stops there.
  Result<bool, ChainedError> visit_lesson(InternedString lesson, std::uint64_t depth,
                                          const Filter& filter, StartList& stack,
                                          std::vector<BatchCandidate>& candidates) const;
  void push_shuffled(std::vector<InternedString> units, std::uint64_t depth,
                     StartList& stack) const;

  Walk& walk_;
  const unit_scorer::UnitScorer& scorer_;
  std::mt19937_64& rng_;
  const Clock& clock_;
};

}  // namespace vantu::scheduler

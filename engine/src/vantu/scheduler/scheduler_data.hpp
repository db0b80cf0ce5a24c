// The scheduler's shared data: the options, handles to every component the scheduler asks,
// and the hand-out counts of the exercises, with the few questions that need no graph (those
// that do are the walk's, scheduler/walk.hpp).
//
// Copies share the components and the counts. Any thread may call; each operation takes the
// lock of the component it asks shared, for that one question. Only the scheduler's
// get_exercise_batch writes the counts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "vantu/blacklist.hpp"
#include "vantu/course_library.hpp"
#include "vantu/data.hpp"
#include "vantu/data/filter.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/filter_manager.hpp"
#include "vantu/graph.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/practice_rewards.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/result.hpp"
#include "vantu/review_list.hpp"
#include "vantu/shared.hpp"

namespace vantu::scheduler {

// The records the scheduler reads, named once for every scheduler file that reads one (each
// includes this header): inside vantu::scheduler, `data::` is the namespace below.
using vantu::data::CourseManifest;
using vantu::data::ExerciseManifest;
using vantu::data::ExerciseTrial;
using vantu::data::MasteryScore;
using vantu::data::MasteryWindow;
using vantu::data::RewardEntry;
using vantu::data::SchedulerOptions;
using vantu::data::UnitType;
using vantu::data::filter::KeyValueFilter;
using vantu::data::filter::SavedFilter;
using vantu::data::filter::SessionPart;
using vantu::data::filter::StudySessionData;
using vantu::data::filter::UnitFilter;

}  // namespace vantu::scheduler

// The scheduler's component handles and hand-out counts; not the records of vantu::data.
namespace vantu::scheduler::data {

// How many times each exercise went out in a batch since the engine was built.
using HandoutCounts = UstrMap<std::uint64_t>;

struct SchedulerData {
  SchedulerOptions options;
  Shared<course_library::CourseLibrary> course_library;
  Shared<graph::UnitGraph> unit_graph;
  Shared<practice_stats::PracticeStats> practice_stats;
  Shared<practice_rewards::PracticeRewards> practice_rewards;
  Shared<blacklist::Blacklist> blacklist;
  Shared<review_list::ReviewList> review_list;
  Shared<filter_manager::FilterManager> filter_manager;
  Shared<HandoutCounts> handout_counts = Shared<HandoutCounts>::make<HandoutCounts>();

  Result<SavedFilter, ChainedError> get_saved_filter(const std::string& filter_id) const;

  // The filter of the session's part active at `time`; none for a part without a filter.
  Result<std::optional<UnitFilter>, ChainedError> get_session_filter(
      const StudySessionData& session, std::chrono::system_clock::time_point time) const;

  // The blacklist answers from memory and cannot fail.
  bool unit_is_blacklisted(InternedString unit) const;

  Result<CourseManifest, ChainedError> require_course_manifest(InternedString course) const;
};

}  // namespace vantu::scheduler::data

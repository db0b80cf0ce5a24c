// The scheduler's shared data: the options, handles to every component the scheduler asks,
// and the hand-out counts of the exercises, with the small questions the scheduler's parts
// ask of those components.
//
// Copies share the components and the counts. Each operation takes the lock of the component
// it asks shared, for that one question; only get_exercise_batch writes the counts.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

namespace vantu::scheduler::data {

// How many times each exercise went out in a batch since the engine was built.
using HandoutCounts = UstrMap<std::uint64_t>;

// The graph's view held by the scheduler operation that is running, shared by the copies of
// one SchedulerData (the scheduler's parts), so that the operation's many questions take no
// lock and each part sees the same graph.
struct PinnedView {
  std::shared_ptr<const graph::GraphView> view;
};

// A view of the graph for the questions of one function: the pinned one, or a fresh one
// that this value keeps alive.
class GraphViewRef {
 public:
  explicit GraphViewRef(const graph::GraphView* pinned) noexcept : view_(pinned) {}
  explicit GraphViewRef(std::shared_ptr<const graph::GraphView> owned) noexcept
      : owned_(std::move(owned)), view_(owned_.get()) {}
  const graph::GraphView* operator->() const noexcept { return view_; }
  const graph::GraphView& operator*() const noexcept { return *view_; }

 private:
  std::shared_ptr<const graph::GraphView> owned_;
  const graph::GraphView* view_;
};

struct SchedulerData {
  vantu::data::SchedulerOptions options;
  Shared<course_library::CourseLibrary> course_library;
  Shared<graph::UnitGraph> unit_graph;
  Shared<practice_stats::PracticeStats> practice_stats;
  Shared<practice_rewards::PracticeRewards> practice_rewards;
  Shared<blacklist::Blacklist> blacklist;
  Shared<review_list::ReviewList> review_list;
  Shared<filter_manager::FilterManager> filter_manager;
  Shared<HandoutCounts> handout_counts = Shared<HandoutCounts>::make<HandoutCounts>();
  std::shared_ptr<PinnedView> pinned_view = std::make_shared<PinnedView>();

  // The graph's view for a walk: the pinned one while a ViewPin lives, else a fresh one.
  GraphViewRef graph_view() const;

  // Pins one view of the graph for its lifetime, unless one is pinned already. Taken by
  // each scheduler operation; not thread-safe (nor is the scheduler).
  class ViewPin {
   public:
    explicit ViewPin(const SchedulerData& data);
    ~ViewPin();
    ViewPin(const ViewPin&) = delete;
    ViewPin& operator=(const ViewPin&) = delete;

   private:
    PinnedView* pinned_;
    bool owner_;
  };

  // The units exactly `depth` dependency steps below the unit; a chain that ends sooner
  // gives its last unit. Only units the graph knows; duplicates stay.
  std::vector<InternedString> get_dependencies_at_depth(InternedString unit,
                                                        std::uint64_t depth) const;

  Result<vantu::data::filter::SavedFilter, ChainedError> get_saved_filter(
      const std::string& filter_id) const;

  // The filter of the session's part active at `time`; none for a part without a filter.
  Result<std::optional<vantu::data::filter::UnitFilter>, ChainedError> get_session_filter(
      const vantu::data::filter::StudySessionData& session,
      std::chrono::system_clock::time_point time) const;

  // The lesson's exercises that are not blacklisted; none when the lesson or its course is.
  std::vector<InternedString> all_valid_exercises_in_lesson(InternedString lesson) const;
  // The same for a unit of any type; nothing for a unit the graph does not know.
  std::vector<InternedString> all_valid_exercises(InternedString unit) const;

  // The blacklist answers from memory and cannot fail.
  bool unit_is_blacklisted(InternedString unit) const;

  Result<InternedString, ChainedError> require_lesson_course(InternedString lesson) const;
  Result<vantu::data::UnitType, ChainedError> require_unit_type(InternedString unit) const;
  Result<vantu::data::CourseManifest, ChainedError> require_course_manifest(
      InternedString course) const;
};

}  // namespace vantu::scheduler::data

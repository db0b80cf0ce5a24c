// A small world for the scheduler's tests: a unit graph built with its own operations, the
// four real stores in a temporary folder, and in-memory stand-ins for the course library and
// the filter manager. Header-only; used by the scheduler's test files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantu/blacklist.hpp"
#include "vantu/course_library.hpp"
#include "vantu/data.hpp"
#include "vantu/data/filter.hpp"
#include "vantu/filter_manager.hpp"
#include "vantu/graph.hpp"
#include "vantu/practice_rewards.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/review_list.hpp"
#include "vantu/scheduler.hpp"
#include "vantu/scheduler/scheduler_data.hpp"
#include "vantu/shared.hpp"
#include "vantu/temp_dir.hpp"

namespace vantu::testing {

// Turns text into the interned identifier that the graph, the library maps and the stores are
// keyed on.
inline InternedString id(std::string_view text) { return InternedString(text); }

// Wall-clock seconds since the epoch, the default time of a trial.
inline std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Manifests by identifier; nothing else of the library is used by the scheduler.
class FakeCourseLibrary final : public course_library::CourseLibrary {
 public:
  // Filled by World's builders; the three get_*_manifest methods look up these maps and return a
  // copy, or nullopt for an unknown identifier.
  UstrMap<data::CourseManifest> courses;
  UstrMap<data::LessonManifest> lessons;
  UstrMap<data::ExerciseManifest> exercises;

  std::optional<data::CourseManifest> get_course_manifest(InternedString c) const override {
    auto it = courses.find(c);
    return it == courses.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<data::LessonManifest> get_lesson_manifest(InternedString l) const override {
    auto it = lessons.find(l);
    return it == lessons.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<data::ExerciseManifest> get_exercise_manifest(InternedString e) const override {
    auto it = exercises.find(e);
    return it == exercises.end() ? std::nullopt : std::optional(it->second);
  }
  // Listing and search return nothing, whatever the input.
  std::vector<InternedString> get_course_ids() const override { return {}; }
  std::optional<std::vector<InternedString>> get_lesson_ids(InternedString) const override {
    return std::nullopt;
  }
  std::optional<std::vector<InternedString>> get_exercise_ids(InternedString) const override {
    return std::nullopt;
  }
  std::vector<InternedString> get_all_exercise_ids(std::optional<InternedString>) const override {
    return {};
  }
  UstrSet get_matching_prefix(std::string_view, std::optional<data::UnitType>) const override {
    return {};
  }
  Result<std::vector<InternedString>, course_library::LibrarySearchError> search(
      const std::string&) const override {
    return std::vector<InternedString>{};
  }
};

class FakeFilterManager final : public filter_manager::FilterManager {
 public:
  // Tests push saved filters here directly; get_filter and list_filters read them in order.
  std::vector<data::filter::SavedFilter> filters;

  // Linear search: the first filter with a matching id wins, nullopt if none.
  std::optional<data::filter::SavedFilter> get_filter(const std::string& filter_id) const override {
    for (const auto& f : filters) {
      if (f.id == filter_id) return f;
    }
    return std::nullopt;
  }
  // Pairs of id and description, in the order of filters.
  std::vector<std::pair<std::string, std::string>> list_filters() const override {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : filters) out.emplace_back(f.id, f.description);
    return out;
  }
};

// The value of a result that must hold one; the error's text otherwise.
template <class T, class E>
T ok(Result<T, E> r) {
  // Records the failure and aborts the whole run, since gtest's ASSERT macros only work in
  // functions returning void and this one must return a T.
  if (!r) {
    ADD_FAILURE() << "unexpected error: " << r.error().display();
    std::abort();
  }
  // r is taken by value, so its value can be moved out.
  return std::move(*r);
}

// The world: build the graph with course/lesson/exercise, then call scheduler() (or data()).
class World {
  TempDir dir_ = TempDir::must_create();  // first in, last out: the stores close before it goes

 public:
  // Opens the four stores on files in the temporary folder and aborts if any fails, so no test
  // runs on a half-built world; each is then wrapped in a Shared handle.
  World() {
    auto stats = practice_stats::LocalPracticeStats::new_from_disk(dir_.file("practice_stats.db"));
    auto rewards =
        practice_rewards::LocalPracticeRewards::new_from_disk(dir_.file("practice_rewards.db"));
    auto blacklist = blacklist::LocalBlacklist::new_from_disk(dir_.file("blacklist.db"));
    auto review = review_list::LocalReviewList::new_from_disk(dir_.file("review_list.db"));
    if (!stats || !rewards || !blacklist || !review) {
      ADD_FAILURE() << "cannot open the stores";
      std::abort();
    }
    practice_stats_ = Shared<practice_stats::PracticeStats>(std::move(*stats));
    practice_rewards_ = Shared<practice_rewards::PracticeRewards>(std::move(*rewards));
    blacklist_ = Shared<blacklist::Blacklist>(std::move(*blacklist));
    review_list_ = Shared<review_list::ReviewList>(std::move(*review));
    // The raw pointer is taken before the move gives ownership to the handle; it stays valid while
    // graph_handle_ lives and lets tests build the graph through the concrete type.
    auto graph = std::make_unique<graph::InMemoryUnitGraph>();
    graph_ = graph.get();
    graph_handle_ = Shared<graph::UnitGraph>(std::move(graph));
    auto library = std::make_unique<FakeCourseLibrary>();
    library_ = library.get();
    library_handle_ = Shared<course_library::CourseLibrary>(std::move(library));
    auto filters = std::make_unique<FakeFilterManager>();
    filter_manager_ = filters.get();
    filter_handle_ = Shared<filter_manager::FilterManager>(std::move(filters));
  }

  graph::InMemoryUnitGraph& graph() { return *graph_; }
  FakeCourseLibrary& library() { return *library_; }
  FakeFilterManager& filters() { return *filter_manager_; }

  // Adds the course to the graph with its dependencies and records a manifest carrying the same
  // dependencies and metadata; returns the world so calls chain. Graph failures are reported with
  // EXPECT and building goes on; a repeated id overwrites the manifest.
  World& course(std::string_view c, std::vector<std::string_view> deps = {},
                std::optional<data::Metadata> metadata = std::nullopt) {
    EXPECT_TRUE(graph_->add_course(id(c)).has_value());
    EXPECT_TRUE(graph_->add_dependencies(id(c), data::UnitType::Course, ids(deps)).has_value());
    data::CourseManifest m;
    m.id = id(c);
    m.dependencies = ids(deps);
    m.metadata = std::move(metadata);
    library_->courses[id(c)] = std::move(m);
    return *this;
  }
  // In the graph only, with no manifest in the library.
  World& bare_course(std::string_view c, std::vector<std::string_view> deps = {}) {
    // get_course_manifest then returns nullopt for this course.
    EXPECT_TRUE(graph_->add_course(id(c)).has_value());
    EXPECT_TRUE(graph_->add_dependencies(id(c), data::UnitType::Course, ids(deps)).has_value());
    return *this;
  }
  // Like course(), with the course id also set on the manifest.
  World& lesson(std::string_view l, std::string_view c, std::vector<std::string_view> deps = {},
                std::optional<data::Metadata> metadata = std::nullopt) {
    EXPECT_TRUE(graph_->add_lesson(id(l), id(c)).has_value());
    EXPECT_TRUE(graph_->add_dependencies(id(l), data::UnitType::Lesson, ids(deps)).has_value());
    data::LessonManifest m;
    m.id = id(l);
    m.dependencies = ids(deps);
    m.course_id = id(c);
    m.metadata = std::move(metadata);
    library_->lessons[id(l)] = std::move(m);
    return *this;
  }
  // The manifest's course comes from the graph's lesson-to-course link, so the lesson must be
  // added first; otherwise it is a default-constructed InternedString.
  World& exercise(std::string_view e, std::string_view l) {
    EXPECT_TRUE(graph_->add_exercise(id(e), id(l)).has_value());
    InternedString course = graph_->get_lesson_course(id(l)).value_or(InternedString());
    data::ExerciseManifest m;
    m.id = id(e);
    m.lesson_id = id(l);
    m.course_id = course;
    library_->exercises[id(e)] = std::move(m);
    return *this;
  }
  // A lesson with exercises named lesson + "::e0", "::e1", …
  World& lesson_with(std::string_view l, std::string_view c, int exercises,
                     std::vector<std::string_view> deps = {}) {
    lesson(l, c, deps);
    // For example, lesson_with("l", "c", 2) adds l::e0 and l::e1; zero exercises gives the lesson
    // alone.
    for (int i = 0; i < exercises; ++i) exercise(std::string(l) + "::e" + std::to_string(i), l);
    return *this;
  }
  // Marks the listed units as superseded by unit in the graph only; no manifest changes.
  World& supersedes(std::string_view unit, std::vector<std::string_view> superseded) {
    graph_->add_superseded(id(unit), ids(superseded));
    return *this;
  }

  // One trial given now: with no elapsed day the exercise scores exactly this.
  void trial(std::string_view exercise, data::MasteryScore score, std::int64_t at = now_seconds()) {
    // The default time is read at each call. A failed ASSERT returns from this helper only; the
    // calling test goes on but is marked failed.
    ASSERT_TRUE(practice_stats_.write()->record_exercise_score(id(exercise), score, at));
  }
  void blacklist(std::string_view unit) {
    // The write guard is a temporary, held only for this one call.
    ASSERT_TRUE(blacklist_.write()->add_to_blacklist(id(unit)));
  }
  void review(std::string_view unit) {
    ASSERT_TRUE(review_list_.write()->add_to_review_list(id(unit)));
  }

  // The scheduler data over this world (starting lessons brought up to date first).
  scheduler::data::SchedulerData data() {
    // Updated at each call, so units added after an earlier data() are counted.
    graph_->update_starting_lessons();
    scheduler::data::SchedulerData d;
    // Options are copied now: change options before calling data() or scheduler().
    d.options = options;
    // The handles are copies that share their objects with this world, so the scheduler's writes,
    // handout counts included, show through the world's stores and handouts().
    d.course_library = library_handle_;
    d.unit_graph = graph_handle_;
    d.practice_stats = practice_stats_;
    d.practice_rewards = practice_rewards_;
    d.blacklist = blacklist_;
    d.review_list = review_list_;
    d.filter_manager = filter_handle_;
    d.handout_counts = handout_counts_;
    return d;
  }

  std::unique_ptr<scheduler::DepthFirstScheduler> scheduler(
      std::optional<std::chrono::system_clock::time_point> now = std::nullopt) {
    // Fixed seed 7 so runs repeat; the clock stays empty unless a time is given, and then it
    // always returns that time.
    scheduler::SchedulerSeams seams{.seed = 7, .clock = {}};
    if (now) seams.clock = [t = *now] { return t; };
    return std::make_unique<scheduler::DepthFirstScheduler>(data(), std::move(seams));
  }

  // The count recorded for the exercise in the shared handout counts, 0 if absent, read under the
  // counts' read lock.
  std::uint64_t handouts(std::string_view exercise) {
    auto counts = handout_counts_.read();
    auto it = counts->find(id(exercise));
    return it == counts->end() ? 0 : it->second;
  }

  data::SchedulerOptions options;
  // Replace before data() to put a fake store in place.
  Shared<practice_stats::PracticeStats> practice_stats_;
  Shared<practice_rewards::PracticeRewards> practice_rewards_;
  Shared<blacklist::Blacklist> blacklist_;
  Shared<review_list::ReviewList> review_list_;

 private:
  // Interns each text in order; an empty list gives an empty list.
  static std::vector<InternedString> ids(const std::vector<std::string_view>& texts) {
    std::vector<InternedString> out;
    for (auto t : texts) out.push_back(id(t));
    return out;
  }

  // The handles own the objects; the raw pointers let the tests build them beforehand.
  Shared<graph::UnitGraph> graph_handle_;
  graph::InMemoryUnitGraph* graph_ = nullptr;
  Shared<course_library::CourseLibrary> library_handle_;
  FakeCourseLibrary* library_ = nullptr;
  Shared<filter_manager::FilterManager> filter_handle_;
  FakeFilterManager* filter_manager_ = nullptr;
  // Created empty here and shared with every SchedulerData that data() builds.
  Shared<scheduler::data::HandoutCounts> handout_counts_ =
      Shared<scheduler::data::HandoutCounts>::make<scheduler::data::HandoutCounts>();
};

}  // namespace vantu::testing

namespace vantu::testing {

// Practice statistics that fail every call, or hand out fixed trials (in any order).
class FakePracticeStats final : public practice_stats::PracticeStats {
 public:
  // Starts true: get_scores then returns an error for every unit; set it to false to get trials
  // instead.
  bool failing = true;
  std::vector<data::ExerciseTrial> trials;

  Result<std::vector<data::ExerciseTrial>, error::PracticeStatsError> get_scores(
      InternedString unit, std::uint64_t) const override {
    if (failing) {
      return unexpected(error::PracticeStatsError::GetScores(unit, ChainedError::msg("disk gone")));
    }
    // The same trials for any unit, whatever count is asked for.
    return trials;
  }
  Result<void, error::PracticeStatsError> record_exercise_score(InternedString exercise,
                                                                data::MasteryScore,
                                                                std::int64_t) override {
    // Recording always fails, whether or not failing is set.
    return unexpected(
        error::PracticeStatsError::RecordScore(exercise, ChainedError::msg("disk gone")));
  }
  // Trimming and removal succeed without doing anything.
  Result<void, error::PracticeStatsError> trim_scores(std::uint64_t) override { return {}; }
  Result<void, error::PracticeStatsError> remove_scores_with_prefix(std::string_view) override {
    return {};
  }
};

}  // namespace vantu::testing

namespace vantu::testing {

// Practice rewards that read as empty and refuse every write.
class FailingPracticeRewards final : public practice_rewards::PracticeRewards {
 public:
  Result<std::vector<data::RewardEntry>, error::PracticeRewardsError> get_rewards(
      InternedString, std::uint64_t) const override {
    // Reads give an empty list for any unit and count.
    return std::vector<data::RewardEntry>{};
  }
  Result<bool, error::PracticeRewardsError> record_unit_reward(InternedString unit,
                                                               const data::RewardEntry&) override {
    // Every reward record fails with a RecordReward error naming the unit.
    return unexpected(
        error::PracticeRewardsError::RecordReward(unit, ChainedError::msg("disk gone")));
  }
  Result<void, error::PracticeRewardsError> trim_rewards(std::uint64_t) override { return {}; }
  Result<void, error::PracticeRewardsError> remove_rewards_with_prefix(std::string_view) override {
    return {};
  }
};

}  // namespace vantu::testing

// The practice engine as the application sees it: one object per opened library folder that
// builds and owns every component and offers their operations through one type.
//
// The facade has no lock of its own. Each component sits behind its own Shared lock, shared
// with the scheduler data; the scheduler is a plain member called without a lock, and its
// score caches are unsynchronised, so the engine is used from one thread at a time. The
// application keeps the facade behind a lock of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vantu/blacklist.hpp"
#include "vantu/chantor.hpp"
#include "vantu/course_library.hpp"
#include "vantu/data.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/filter_manager.hpp"
#include "vantu/graph.hpp"
#include "vantu/practice_rewards.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/preferences_manager.hpp"
#include "vantu/repository_manager.hpp"
#include "vantu/result.hpp"
#include "vantu/review_list.hpp"
#include "vantu/scheduler.hpp"
#include "vantu/scheduler/scheduler_data.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/shared.hpp"
#include "vantu/study_session_manager.hpp"
#include "vantu/transcription_downloader.hpp"

namespace vantu {

class Vantu {
 public:
  // Opens the library folder (creating `.vantu` and its contents when missing) and builds the
  // engine over the decoded course library, which is taken over whatever the outcome.
  static Result<std::unique_ptr<Vantu>, ChainedError> new_local_from_serialized(
      const std::filesystem::path& library_root, SerializedCourseLibrary serialized,
      scheduler::SchedulerSeams seams = {});

  Vantu(const Vantu&) = delete;
  Vantu& operator=(const Vantu&) = delete;
  // Drops the members in declaration order.
  ~Vantu();

  std::optional<data::CourseManifest> get_course_manifest(InternedString course) const;
  std::optional<data::LessonManifest> get_lesson_manifest(InternedString lesson) const;
  std::vector<InternedString> get_course_ids() const;
  std::optional<data::UnitType> get_unit_type(InternedString unit) const;
  std::optional<InternedString> get_lesson_course(InternedString lesson) const;
  std::optional<InternedString> get_exercise_lesson(InternedString exercise) const;
  Result<std::vector<data::ExerciseTrial>, error::PracticeStatsError> get_scores(
      InternedString unit, std::uint64_t n) const;
  // Answered from the blacklist's memory; it cannot fail.
  bool blacklisted(InternedString unit) const;
  Result<std::vector<InternedString>, error::BlacklistError> get_blacklist_entries() const;
  // Both have the scheduler drop the scores that counted the unit first, even when the
  // blacklist then fails.
  Result<void, error::BlacklistError> add_to_blacklist(InternedString unit);
  Result<void, error::BlacklistError> remove_from_blacklist(InternedString unit);
  Result<std::vector<data::ExerciseManifest>, error::ExerciseSchedulerError> get_exercise_batch(
      const std::optional<scheduler::BatchFilter>& filter) const;
  Result<void, error::ExerciseSchedulerError> score_exercise(InternedString exercise,
                                                             data::MasteryScore score,
                                                             std::int64_t timestamp) const;
  Result<std::optional<float>, error::ExerciseSchedulerError> get_unit_score(
      InternedString unit) const;

  const std::string& library_root() const noexcept { return library_root_; }
  const data::SchedulerOptions& scheduler_options() const noexcept {
    return scheduler_data_.options;
  }
  const Shared<graph::UnitGraph>& unit_graph() const noexcept { return unit_graph_; }
  const Shared<course_library::CourseLibrary>& course_library() const noexcept {
    return course_library_;
  }
  const scheduler::data::SchedulerData& scheduler_data() const noexcept { return scheduler_data_; }
  const ::chantor::Chantor& recitation() const noexcept { return recitation_->chantor(); }

 private:
  Vantu() = default;

  std::string library_root_;
  Shared<blacklist::Blacklist> blacklist_;
  Shared<course_library::CourseLibrary> course_library_;
  Shared<filter_manager::FilterManager> filter_manager_;
  Shared<practice_stats::PracticeStats> practice_stats_;
  Shared<practice_rewards::PracticeRewards> practice_rewards_;
  Shared<preferences_manager::PreferencesManager> preferences_manager_;
  Shared<repository_manager::RepositoryManager> repository_manager_;
  Shared<review_list::ReviewList> review_list_;
  scheduler::data::SchedulerData scheduler_data_;
  std::optional<scheduler::DepthFirstScheduler> scheduler_;
  Shared<study_session_manager::StudySessionManager> study_session_manager_;
  Shared<graph::UnitGraph> unit_graph_;
  Shared<transcription_downloader::TranscriptionDownloader> transcription_downloader_;
  std::optional<chantor::VantuChantor> recitation_;
};

// Creates `.vantu`, its `filters` and `study_sessions` folders and the default preferences
// file where they are missing.
Result<void, ChainedError> init_config_directory(const std::filesystem::path& library_root);

}  // namespace vantu

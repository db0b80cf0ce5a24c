/*
 * Prepares a library folder's `.vantu` configuration and builds the engine over it, then forwards
 * the application's queries and changes to the components it owns. `init_config_directory` makes
 * the folders and a default preferences file. `new_local_from_serialized` calls it, reads the
 * preferences, builds the course library, the transcription downloader, the on-disk stores, the
 * recitation and the scheduler options in that order, and only then assembles the facade. The
 * scheduler data is filled with the same shared handles the facade holds, so the scheduler and the
 * forwarding methods reach one set of components. Each forwarding method takes one component's
 * lock for a single call.
 */
#include "vantu/vantu.hpp"

#include <malloc.h>

#include <system_error>

#include "vantu/data/preferences.hpp"
#include "vantu/fs_utils.hpp"
#include "vantu/json.hpp"

namespace vantu {

namespace fs = std::filesystem;

namespace {

// The config folder's name under the library root; both `init_config_directory` and the
// constructor join it to the root, so they must agree.
constexpr const char* kConfigDir = ".vantu";

// Wraps the system's message for the error code with no context of its own; callers add one.
ChainedError os_error(const std::error_code& ec) { return ChainedError::msg(ec.message()); }

// Creates one level of directory unless a directory is already there.
Result<void, ChainedError> ensure_directory(const fs::path& dir, const char* context) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  // A false return with no error code means nothing was created but nothing failed either, so the
  // `is_directory` check below decides.
  if (!fs::create_directory(dir, ec) && ec) return unexpected(os_error(ec).context(context));
  if (!fs::is_directory(dir, ec)) {
    return unexpected(
        ChainedError::msg(fmt::format("{} exists and is not a directory", dir.string()))
            .context(context));
  }
  return {};
}

// The type argument is given explicitly where a concrete object must be held as its interface: the
// `unique_ptr` to the derived type converts to one of `T`.
template <class T>
Shared<T> share(std::unique_ptr<T> value) {
  return Shared<T>(std::move(value));
}

}  // namespace

// Checks in order: the root, `.vantu`, its two folders, then the preferences file. Each check
// stops at its first failure, so later parts stay untouched.
Result<void, ChainedError> init_config_directory(const fs::path& root) {
  std::error_code ec;
  // The error code is not consulted, so a root that cannot be examined is reported the same way as
  // one that is not a folder.
  if (!fs::is_directory(root, ec)) {
    return fail("library root " + root.string() + " is not a directory");
  }
  const fs::path config = root / kConfigDir;
  // A failed status reads as missing, so the creation below is attempted and reports the actual
  // error.
  const fs::file_status config_status = fs::status(config, ec);
  if (!fs::exists(config_status)) {
    if (!fs::create_directory(config, ec) && ec) {
      return unexpected(os_error(ec).context("failed to create config directory"));
    }
  } else if (!fs::is_directory(config_status)) {
    return fail("config path .vantu inside library must be a directory");
  }
  VANTU_TRY(ensure_directory(config / "filters", "failed to create filters directory"));
  VANTU_TRY(
      ensure_directory(config / "study_sessions", "failed to create study_sessions directory"));

  const fs::path prefs = config / "user_preferences.json";
  const fs::file_status prefs_status = fs::status(prefs, ec);
  // An existing preferences file is left as it is; its contents are not read or checked here.
  if (fs::exists(prefs_status)) {
    if (!fs::is_regular_file(prefs_status)) {
      return fail("user preferences file must be a regular file");
    }
    return {};
  }
  // Written through a temporary file, so a crash cannot leave a torn file that would stop
  // the library from opening.
  fs_utils::WriteStage stage = fs_utils::WriteStage::Create;
  // `write_file_atomic` advances `stage` as it goes, and the message is chosen from where it
  // stopped: still `Create` means the file was never made.
  VANTU_TRY_CONTEXT(fs_utils::write_file_atomic(prefs, data::write_user_preferences({}), &stage),
                    stage == fs_utils::WriteStage::Create
                        ? "failed to create user_preferences.json file"
                        : "failed to write to user_preferences.json file");
  return {};
}

Result<std::unique_ptr<Vantu>, ChainedError> Vantu::new_local_from_serialized(
    const fs::path& root, SerializedCourseLibrary serialized, scheduler::SchedulerSeams seams) {
  // The stores, the managers and library_root need the path as UTF-8 text.
  if (!json::is_valid_utf8(root.native())) {
    return fail("library folder " + root.string() + " has a name that is not valid UTF-8");
  }
  VANTU_TRY(init_config_directory(root));

  const fs::path config = root / kConfigDir;
  Shared<preferences_manager::PreferencesManager> preferences_manager =
      share<preferences_manager::PreferencesManager>(
          std::make_unique<preferences_manager::LocalPreferencesManager>(config /
                                                                         "user_preferences.json"));
  // Preferences are read once here to build the library and read again further on for the rest of
  // the engine.
  VANTU_LET(preferences, preferences_manager.read()->get_user_preferences().map_error(chained));

  VANTU_LET(library, course_library::LocalCourseLibrary::new_from_serialized(std::move(serialized),
                                                                             preferences));
  // This one library object serves both as the course library of the facade and as the
  // downloader's link store, so both go through its single lock.
  Shared<course_library::LocalCourseLibrary> local_library =
      share(std::make_unique<course_library::LocalCourseLibrary>(std::move(library)));
#ifdef __GLIBC__
  // Building the search index frees about half of what SQLite took for it. The stores'
  // connections are opened on their pools' own threads, which allocate from other arenas and
  // would not reuse that memory, so it goes back to the system before they open.
  malloc_trim(0);
#endif

  // Building the engine. Every step's failure returns at once; what was built so far is
  // dropped in reverse order (stores closed, the recitation thread told to stop).
  VANTU_LET(prefs, preferences_manager.read()->get_user_preferences().map_error(chained));

  // Without transcription preferences the downloader uses default-built ones.
  Shared<transcription_downloader::TranscriptionDownloader> downloader =
      share<transcription_downloader::TranscriptionDownloader>(
          std::make_unique<transcription_downloader::LocalTranscriptionDownloader>(
              prefs.transcription.value_or(
                  data::course_generator::transcription::TranscriptionPreferences{}),
              Shared<transcription_downloader::TranscriptionLinkStore>(local_library)));

  // The write lock is held only to fetch the graph handle, which the facade and the scheduler data
  // then share.
  Shared<graph::UnitGraph> unit_graph = local_library.write()->unit_graph();

  // The stores open one after another; each failure returns at once, dropping only what was opened
  // before it.
  VANTU_LET(stats, practice_stats::LocalPracticeStats::new_from_disk(config / "practice_stats.db"));
  VANTU_LET(rewards,
            practice_rewards::LocalPracticeRewards::new_from_disk(config / "practice_rewards.db"));
  VANTU_LET(blacklist, blacklist::LocalBlacklist::new_from_disk(config / "blacklist.db"));
  VANTU_LET(review_list, review_list::LocalReviewList::new_from_disk(config / "review_list.db"));
  VANTU_LET(filters, filter_manager::LocalFilterManager::new_(config / "filters"));
  VANTU_LET(sessions,
            study_session_manager::LocalStudySessionManager::new_(config / "study_sessions"));
  VANTU_LET(repositories, repository_manager::LocalRepositoryManager::create(root));

  // The recitation is started before the facade exists, so a start failure returns with nothing
  // assembled; it is moved into the engine only at the end.
  std::optional<chantor::VantuChantor> recitation;
  recitation.emplace();
  VANTU_TRY(recitation->start());

  // The batch size is 50 unless the preferences give one. For example, `scheduler.batch_size` 20
  // gives 20, and no scheduler section keeps 50. `verify` then rejects options that are out of
  // range.
  data::SchedulerOptions options;
  options.batch_size = 50;
  if (prefs.scheduler && prefs.scheduler->batch_size) {
    options.batch_size = *prefs.scheduler->batch_size;
  }
  VANTU_TRY(options.verify());

  // The constructor is private, so `make_unique` cannot reach it.
  auto engine = std::unique_ptr<Vantu>(new Vantu());
  engine->library_root_ = root.string();
  engine->blacklist_ = share<blacklist::Blacklist>(std::move(blacklist));
  engine->course_library_ = local_library;
  // Filters and sessions come back as plain values and are moved into heap objects here; the other
  // stores already arrive as `unique_ptr`.
  engine->filter_manager_ = share<filter_manager::FilterManager>(
      std::make_unique<filter_manager::LocalFilterManager>(std::move(filters)));
  engine->practice_stats_ = share<practice_stats::PracticeStats>(std::move(stats));
  engine->practice_rewards_ = share<practice_rewards::PracticeRewards>(std::move(rewards));
  engine->preferences_manager_ = preferences_manager;
  engine->repository_manager_ =
      share<repository_manager::RepositoryManager>(std::move(repositories));
  engine->review_list_ = share<review_list::ReviewList>(std::move(review_list));
  engine->study_session_manager_ = share<study_session_manager::StudySessionManager>(
      std::make_unique<study_session_manager::LocalStudySessionManager>(std::move(sessions)));
  engine->unit_graph_ = unit_graph;
  engine->transcription_downloader_ = downloader;

  // Every handle the scheduler uses is set before the scheduler is built from this data below.
  scheduler::data::SchedulerData& data = engine->scheduler_data_;
  data.options = options;
  data.course_library = engine->course_library_;
  data.unit_graph = engine->unit_graph_;
  data.practice_stats = engine->practice_stats_;
  data.practice_rewards = engine->practice_rewards_;
  data.blacklist = engine->blacklist_;
  data.review_list = engine->review_list_;
  data.filter_manager = engine->filter_manager_;
  // Handout counts start empty for each engine.
  data.handout_counts =
      Shared<scheduler::data::HandoutCounts>::make<scheduler::data::HandoutCounts>();
  engine->scheduler_.emplace(data, std::move(seams));
  engine->recitation_ = std::move(recitation);
  return engine;
}

// Clearing the members explicitly fixes the release order: the stores' handles go first, the
// scheduler after its data, and the recitation last.
Vantu::~Vantu() {
  library_root_.clear();
  blacklist_ = {};
  course_library_ = {};
  filter_manager_ = {};
  practice_stats_ = {};
  practice_rewards_ = {};
  preferences_manager_ = {};
  repository_manager_ = {};
  review_list_ = {};
  scheduler_data_ = {};
  scheduler_.reset();
  study_session_manager_ = {};
  unit_graph_ = {};
  transcription_downloader_ = {};
  recitation_.reset();
}

// The lookups take a shared read lock on the library or the graph for the single call and return
// copies of the results.
std::optional<data::CourseManifest> Vantu::get_course_manifest(InternedString course) const {
  return course_library_.read()->get_course_manifest(course);
}

std::optional<data::LessonManifest> Vantu::get_lesson_manifest(InternedString lesson) const {
  return course_library_.read()->get_lesson_manifest(lesson);
}

std::vector<InternedString> Vantu::get_course_ids() const {
  return course_library_.read()->get_course_ids();
}

std::optional<data::UnitType> Vantu::get_unit_type(InternedString unit) const {
  return unit_graph_.read()->get_unit_type(unit);
}

std::optional<InternedString> Vantu::get_lesson_course(InternedString lesson) const {
  return unit_graph_.read()->get_lesson_course(lesson);
}

std::optional<InternedString> Vantu::get_exercise_lesson(InternedString exercise) const {
  return unit_graph_.read()->get_exercise_lesson(exercise);
}

Result<std::vector<data::ExerciseTrial>, error::PracticeStatsError> Vantu::get_scores(
    InternedString unit, std::uint64_t n) const {
  return practice_stats_.read()->get_scores(unit, n);
}

bool Vantu::blacklisted(InternedString unit) const { return blacklist_.read()->blacklisted(unit); }

Result<std::vector<InternedString>, error::BlacklistError> Vantu::get_blacklist_entries() const {
  return blacklist_.read()->get_blacklist_entries();
}

// The scheduler is told before the write lock is taken, so it is told even when the blacklist
// write fails.
Result<void, error::BlacklistError> Vantu::add_to_blacklist(InternedString unit) {
  scheduler_->mastered_list_changed(unit);
  return blacklist_.write()->add_to_blacklist(unit);
}

Result<void, error::BlacklistError> Vantu::remove_from_blacklist(InternedString unit) {
  scheduler_->mastered_list_changed(unit);
  return blacklist_.write()->remove_from_blacklist(unit);
}

// The scheduler is engaged for every engine that `new_local_from_serialized` returns, and it is
// called without any facade lock.
Result<std::vector<data::ExerciseManifest>, error::ExerciseSchedulerError>
Vantu::get_exercise_batch(const std::optional<scheduler::BatchFilter>& filter) const {
  return scheduler_->get_exercise_batch(filter);
}

Result<void, error::ExerciseSchedulerError> Vantu::score_exercise(InternedString exercise,
                                                                  data::MasteryScore score,
                                                                  std::int64_t timestamp) const {
  return scheduler_->score_exercise(exercise, score, timestamp);
}

// Both the scheduler's errors and its empty result pass through unchanged.
Result<std::optional<float>, error::ExerciseSchedulerError> Vantu::get_unit_score(
    InternedString unit) const {
  return scheduler_->get_unit_score(unit);
}

}  // namespace vantu

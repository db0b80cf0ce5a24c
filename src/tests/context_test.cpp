// The application context on the real embedded library: opening a library, the queries and
// the practice loop.
#include "ludora/context.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ludora/embedded_library.hpp"
#include "ludora/utils.hpp"
#include "ui/signal.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ludora::context::AppContext;
using ludora::context::ContextSeams;
using ludora::context::CurrentExercise;
using ludora::context::ExampleItem;
using vantu::InternedString;
using vantu::data::ExerciseManifest;

// The context's fixed clock in seconds: every trial recorded through the context carries this
// timestamp, as ScoreFollowsTheShareMarkedRight checks.
constexpr std::int64_t kNow = 1'765'000'000;
constexpr std::uint64_t kSeed = 11;

// The scheduler's seams: a fixed seed and a fixed clock, so equal folders give equal batches.
vantu::scheduler::SchedulerSeams scheduler_seams() {
  // The scheduler's clock reads one minute after kNow, so trials stamped kNow already lie in the
  // scheduler's past.
  return {.seed = kSeed, .clock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kNow + 60));
          }};
}

vantu::SerializedCourseLibrary embedded() {
  // The decoder returns a pair whose first member is the library. A failed decode is reported
  // through EXPECT and leaves an empty library, so callers still reach their own checks.
  auto decoded = vantu::decode_library_from_slice(ludora::context::embedded_library_bytes());
  EXPECT_TRUE(decoded);
  return decoded ? std::move(decoded->first) : vantu::SerializedCourseLibrary{};
}

// An engine over the same library and folder as the context's, with the context's seed.
std::unique_ptr<vantu::Vantu> side_engine(const fs::path& folder) {
  // A second engine on the context's folder shares its stores, so the history written here is what
  // the context finds when it opens that folder.
  auto engine = vantu::Vantu::new_local_from_serialized(folder, embedded(), scheduler_seams());
  EXPECT_TRUE(engine) << (engine ? "" : engine.error().display());
  // Returns null when building fails; every caller asserts on it before use.
  return engine ? std::move(*engine) : nullptr;
}

void blacklist_every_course(vantu::Vantu& engine) {
  for (InternedString course : engine.get_course_ids()) {
    // ASSERT in a void helper only leaves the helper, so the calling test goes on after a failure
    // here.
    ASSERT_TRUE(engine.add_to_blacklist(course));
  }
}

// A shown exercise with `n` items, of which the first `right` are marked correct: the input that
// next_exercise(true) turns into a score.
CurrentExercise marked(InternedString exercise, std::size_t n, std::size_t right) {
  CurrentExercise shown;
  shown.exercise_id = exercise;
  for (std::size_t i = 0; i < n; ++i) {
    shown.items.push_back(ExampleItem{.html = "<p>x</p>\n", .correct = i < right, .hidden = false});
  }
  return shown;
}

// Scores every exercise of each batch Five until a batch holds at least `n` exercises; a fresh
// library's first batch holds the welcome letter alone.
void practise_until_batches_hold(const fs::path& folder, std::size_t n) {
  auto engine = side_engine(folder);
  ASSERT_TRUE(engine);
  // At most ten rounds, each scoring one whole batch, before the helper reports failure.
  for (int round = 0; round < 10; ++round) {
    auto batch = engine->get_exercise_batch(std::nullopt);
    ASSERT_TRUE(batch);
    // Returns before scoring the batch that reached `n`, so that batch stays unscored.
    if (batch->size() >= n) return;
    for (const auto& m : *batch) {
      ASSERT_TRUE(engine->score_exercise(m.id, vantu::data::MasteryScore::Five, kNow));
    }
  }
  FAIL() << "no batch of " << n << " exercises";
}

// Drops a table of one of the engine's stores behind its back, so its next use fails.
void drop_table(const fs::path& database, const std::string& table) {
  sqlite3* db = nullptr;
  // Opens the file with its own connection, apart from the engine's.
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, ("DROP TABLE " + table).c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  // The error text belongs to SQLite and is released with sqlite3_free, which takes null when
  // there was no error.
  sqlite3_free(message);
  sqlite3_close(db);
}

std::vector<InternedString> ids_of(const std::vector<ExerciseManifest>& manifests) {
  std::vector<InternedString> ids;
  for (const auto& m : manifests) ids.push_back(m.id);
  return ids;
}

// Each test gets a fresh temporary folder and a closed context whose clock returns kNow and whose
// scheduler uses the fixed seams.
class Context : public testing::Test {
 public:
  void SetUp() override {
    auto dir = vantu::TempDir::create();
    ASSERT_TRUE(dir);
    // The folder is held in an optional so that it is set only once create succeeds.
    dir_.emplace(std::move(*dir));
  }
  const fs::path& folder() const { return dir_->path(); }
  void open() {
    auto opened = context.open_library(folder());
    ASSERT_TRUE(opened) << opened.error().display_alternate();
  }
  // Reaches the open engine through its write lock without checking; only for use after open().
  vantu::Vantu& engine() { return *context.engine.peek()->write(); }

  std::optional<vantu::TempDir> dir_;
  AppContext context = AppContext::create(
      ContextSeams{.clock = [] { return kNow; }, .scheduler = scheduler_seams()});
};

TEST_F(Context, ClosedContextDoesNothing) {
  const InternedString course("ludora::en::words::3");
  EXPECT_FALSE(context.engine.peek());
  EXPECT_FALSE(context.library_path.peek());
  // A closed context starts with no exercise, no batch and default settings. Its queries give the
  // raw identifier, a zero score and a zero count.
  EXPECT_EQ(context.current.peek(), CurrentExercise{});
  EXPECT_TRUE(context.batch.peek().empty());
  EXPECT_EQ(context.settings.peek(), ludora::settings::Settings{});
  EXPECT_EQ(context.unit_display_name(course), course.str());
  EXPECT_EQ(context.unit_score_or_zero(course), 0.0f);
  EXPECT_EQ(context.recent_score_count(course), 0U);

  context.current.set(marked(InternedString("x"), 3, 1));
  // With no engine, scoring, skipping and both ways of mastering succeed without touching the
  // exercise on screen.
  EXPECT_TRUE(context.next_exercise(true));
  EXPECT_TRUE(context.next_exercise(false));
  EXPECT_TRUE(context.master_current_lesson());
  EXPECT_TRUE(context.master_current_course());
  EXPECT_EQ(context.current_exercise(), marked(InternedString("x"), 3, 1));
  // reset_exercise still clears the exercise when there is no engine.
  context.reset_exercise();
  EXPECT_EQ(context.current.peek(), CurrentExercise{});
}

TEST_F(Context, CopiesShareTheSignals) {
  // Copies share their signals: a set through the copy is seen through the original.
  const AppContext copy = context;
  copy.current.set(marked(InternedString("x"), 2, 2));
  EXPECT_EQ(context.current.peek().exercise_id, InternedString("x"));
  EXPECT_EQ(copy.seams, context.seams);
}

TEST_F(Context, OpenShowsTheLastExerciseOfTheFirstBatch) {
  // The same history and seed in a twin folder give the same first batch.
  auto twin_dir = vantu::TempDir::create();
  ASSERT_TRUE(twin_dir);
  // Two folders with the same history, under one seed and clock, yield the same first batch; the
  // twin's batch is what the context's open must match.
  practise_until_batches_hold(folder(), 3);
  practise_until_batches_hold(twin_dir->path(), 3);
  std::vector<ExerciseManifest> expected;
  {
    auto twin = side_engine(twin_dir->path());
    ASSERT_TRUE(twin);
    auto first = twin->get_exercise_batch(std::nullopt);
    ASSERT_TRUE(first);
    expected = std::move(*first);
  }
  ASSERT_GE(expected.size(), 3U);

  open();
  ASSERT_TRUE(context.engine.peek());
  EXPECT_EQ(context.library_path.peek(), folder());
  EXPECT_EQ(context.settings.peek(), ludora::settings::Settings{});
  // The open shows the batch's last manifest and leaves the rest, in order, as pending.
  EXPECT_EQ(context.current.peek().exercise_id, expected.back().id);
  EXPECT_EQ(context.current.peek().lesson_id, expected.back().lesson_id);
  EXPECT_EQ(context.current.peek().course_id, expected.back().course_id);
  EXPECT_FALSE(context.current.peek().items.empty());
  expected.pop_back();
  EXPECT_EQ(ids_of(context.batch.peek()), ids_of(expected));
  // Opening reads the settings file and never writes one.
  EXPECT_FALSE(fs::exists(folder() / ".vantu" / "ludora_settings.json"));
}

TEST_F(Context, OpenFillsTheSortedCourseLists) {
  open();
  const std::vector<InternedString>& ids = context.course_ids.peek();
  // The context's list holds the engine's courses, each once, in course_id_less order.
  std::vector<InternedString> engine_ids = engine().get_course_ids();
  EXPECT_EQ(std::set<InternedString>(ids.begin(), ids.end()),
            std::set<InternedString>(engine_ids.begin(), engine_ids.end()));
  EXPECT_EQ(ids.size(), engine_ids.size());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), ludora::utils::course_id_less));
  struct Track {
    const std::vector<InternedString>& list;
    std::string needle;
  };
  // Each track list must equal the sorted list filtered by its track segment, in the same order,
  // and none may be empty.
  for (const Track& t : {Track{context.symbol_courses.peek(), "::symbols::"},
                         Track{context.word_courses.peek(), "::words::"},
                         Track{context.sentence_courses.peek(), "::sentences::"}}) {
    std::vector<InternedString> expected;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(expected),
                 [&](InternedString id) { return id.str().find(t.needle) != std::string::npos; });
    EXPECT_FALSE(expected.empty()) << t.needle;
    EXPECT_EQ(t.list, expected) << t.needle;
  }
}

TEST_F(Context, OpenReadsTheFoldersSettings) {
  fs::create_directories(folder() / ".vantu");
  // A file that sets only two flags: the open reads those and leaves the third at its default.
  std::ofstream(folder() / ".vantu" / "ludora_settings.json")
      << R"({"use_dyslexia_font":true,"show_score_labels":true})";
  open();
  EXPECT_EQ(context.settings.peek(),
            (ludora::settings::Settings{.use_dyslexia_font = true, .show_score_labels = true}));
}

TEST_F(Context, OpenWhoseFirstBatchIsEmpty) {
  {
    // Every course is mastered before the context opens, so its first batch comes back empty. The
    // side engine is dropped at the block's end, before the open.
    auto engine = side_engine(folder());
    ASSERT_TRUE(engine);
    blacklist_every_course(*engine);
  }
  // A leftover exercise on screen must be cleared by an open that finds no exercises.
  context.current.set(marked(InternedString("stale"), 1, 0));
  open();
  EXPECT_TRUE(context.engine.peek());
  EXPECT_EQ(context.current.peek(), CurrentExercise{});
  EXPECT_TRUE(context.batch.peek().empty());
  // The course lists still fill when there is nothing to practise.
  EXPECT_FALSE(context.course_ids.peek().empty());
  EXPECT_FALSE(context.word_courses.peek().empty());
}

TEST_F(Context, OpenFailingAtTheSettingsFile) {
  fs::create_directories(folder() / ".vantu");
  // A string where the flag needs a boolean: the open fails and the error names the key.
  std::ofstream(folder() / ".vantu" / "ludora_settings.json") << R"({"use_larger_font":"yes"})";
  auto opened = context.open_library(folder());
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().display_alternate().find("use_larger_font"), std::string::npos);
  // The failed open still records the folder, but it keeps no engine and leaves the settings,
  // exercise, batch and course lists empty.
  EXPECT_EQ(context.library_path.peek(), folder());
  EXPECT_FALSE(context.engine.peek());
  EXPECT_EQ(context.settings.peek(), ludora::settings::Settings{});
  EXPECT_EQ(context.current.peek(), CurrentExercise{});
  EXPECT_TRUE(context.batch.peek().empty());
  EXPECT_TRUE(context.course_ids.peek().empty());
  // The engine that was built is closed again: the folder opens anew once the file is mended.
  fs::remove(folder() / ".vantu" / "ludora_settings.json");
  // Once the file is gone the same folder opens, so the failed open left nothing behind that
  // blocks it.
  open();
  EXPECT_TRUE(context.engine.peek());
}

// A named pipe in place of the settings file fails the open at once, naming the file, and
// leaves the pipe as it was; the open is released after a while should it wait on the pipe.
TEST_F(Context, OpenWithAPipeForTheSettingsFileFailsAtOnce) {
  const fs::path file = folder() / ".vantu" / "ludora_settings.json";
  fs::create_directories(file.parent_path());
  // A blocking open of a FIFO for reading waits until a writer appears, which is the wait this
  // test guards against.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto opening = std::async(std::launch::async, [&] { return context.open_library(folder()); });
  if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Opening the FIFO for writing without blocking succeeds only if a reader is waiting and
    // releases it. Closing it gives that reader end-of-file, so get() below returns instead of
    // hanging the run.
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "the open waited on the pipe";
  }
  auto opened = opening.get();
  ASSERT_FALSE(opened);
  // The error names the file and says it is a pipe, not a regular file.
  EXPECT_EQ(opened.error().display(),
            "cannot read " + file.string() + ": it is a named pipe, not a regular file");
  EXPECT_FALSE(context.engine.peek());
  EXPECT_EQ(context.settings.peek(), ludora::settings::Settings{});
  // The failed open neither removes nor replaces the pipe.
  EXPECT_TRUE(fs::is_fifo(file));
}

TEST_F(Context, OpenFailingAtTheEngineChangesNothing) {
  std::ofstream(folder() / "a_file") << "not a folder";
  // A regular file and a missing path are both refused, and neither sets the folder or an engine.
  EXPECT_FALSE(context.open_library(folder() / "a_file"));
  EXPECT_FALSE(context.open_library(folder() / "missing"));
  EXPECT_FALSE(context.library_path.peek());
  EXPECT_FALSE(context.engine.peek());
}

TEST_F(Context, OpenRefusesALibrarysOwnProgressFolder) {
  open();
  AppContext other = AppContext::create();
  // Both spellings of the progress folder, with and without a trailing separator, are refused.
  for (const fs::path& chosen : {folder() / ".vantu", folder() / ".vantu" / ""}) {
    auto opened = other.open_library(chosen);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().display().find("choose that folder instead"), std::string::npos)
        << opened.error().display();
  }
  EXPECT_FALSE(other.library_path.peek());
  EXPECT_FALSE(other.engine.peek());
  // A refused open creates no progress folder inside the progress folder.
  EXPECT_FALSE(fs::exists(folder() / ".vantu" / ".vantu"));
}

TEST_F(Context, PendingManifestsAreShownFromTheLastToTheFirst) {
  open();
  const CurrentExercise opened = context.current.peek();
  const std::vector<ExerciseManifest> opened_batch = context.batch.peek();
  std::vector<ExerciseManifest> three;
  // Three manifests of the embedded library other than the one on screen, to be set as the pending
  // batch.
  for (const auto& [id, manifest] : embedded().exercises) {
    if (three.size() < 3 && id != context.current.peek().exercise_id) three.push_back(manifest);
  }
  ASSERT_EQ(three.size(), 3U);
  context.batch.set(three);
  // Skipping takes pending manifests from the back: three[2] first, then three[1], then three[0],
  // and the batch shrinks by one each time.
  for (int i = 2; i >= 0; --i) {
    ASSERT_TRUE(context.next_exercise(false));
    EXPECT_EQ(context.current.peek().exercise_id, three[static_cast<std::size_t>(i)].id);
    EXPECT_EQ(context.batch.peek().size(), static_cast<std::size_t>(i));
  }
  // With none left, the fourth asks the engine for a new batch: nothing was scored, so it is
  // the batch the open got, and its last exercise is shown again.
  ASSERT_TRUE(context.next_exercise(false));
  EXPECT_EQ(context.current.peek().exercise_id, opened.exercise_id);
  EXPECT_EQ(ids_of(context.batch.peek()), ids_of(opened_batch));
  // Skipping records no trial.
  for (const auto& m : three) EXPECT_EQ(context.recent_score_count(m.id), 0U) << m.id.str();
}

TEST_F(Context, ScoreFollowsTheShareMarkedRight) {
  open();
  struct Case {
    std::size_t items, right;
    float score;
  };
  // Each case gives the items, the items marked right and the score the engine must record: 9 of
  // 10 records 5, 8 of 10 records 4, 1 of 4 records 1, and an exercise with no items records 1.
  const std::vector<Case> cases = {{10, 9, 5.0f},  {10, 8, 4.0f}, {10, 5, 3.0f}, {2, 1, 3.0f},
                                   {3, 1, 2.0f},   {4, 1, 1.0f},  {10, 7, 4.0f}, {10, 3, 2.0f},
                                   {10, 10, 5.0f}, {10, 0, 1.0f}, {0, 0, 1.0f}};
  std::vector<InternedString> exercises;
  for (const auto& [id, manifest] : embedded().exercises) exercises.push_back(id);
  ASSERT_GE(exercises.size(), cases.size());
  // Each case uses a different exercise, so each ends with exactly one trial, as the size check
  // below needs.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const InternedString exercise = exercises[i];
    context.current.set(marked(exercise, cases[i].items, cases[i].right));
    ASSERT_TRUE(context.next_exercise(true));
    auto trials = engine().get_scores(exercise, 10);
    ASSERT_TRUE(trials);
    ASSERT_EQ(trials->size(), 1U) << exercise.str();
    EXPECT_EQ(trials->front().score, cases[i].score) << cases[i].right << " of " << cases[i].items;
    // The trial's timestamp comes from the context's clock, not the scheduler's.
    EXPECT_EQ(trials->front().timestamp, kNow);
    EXPECT_EQ(context.unit_score_or_zero(exercise) > 0.0f, true) << exercise.str();
  }
}

TEST_F(Context, RecentScoreCountStopsAtTen) {
  open();
  const InternedString exercise = context.current.peek().exercise_id;
  // Twelve scored trials of one exercise: the count follows them up to ten and then stays at ten.
  for (int i = 0; i < 12; ++i) {
    context.current.set(marked(exercise, 2, 2));
    ASSERT_TRUE(context.next_exercise(true));
    EXPECT_EQ(context.recent_score_count(exercise), std::min(i + 1, 10));
  }
}

TEST_F(Context, NoExercisesAvailableKeepsTheExerciseOnScreen) {
  open();
  const CurrentExercise shown = context.current.peek();
  // With every course mastered and no pending batch, the engine can offer nothing.
  blacklist_every_course(engine());
  context.batch.set({});
  // The score is recorded first. The empty batch then fails the call with the message checked
  // below, and the exercise stays on screen.
  auto next = context.next_exercise(true);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().display(), "No exercises available");
  EXPECT_EQ(context.current.peek(), shown);
  EXPECT_TRUE(context.batch.peek().empty());
  // The trial was recorded before the batch ran out.
  EXPECT_EQ(context.recent_score_count(shown.exercise_id), 1U);
}

// Marks the lesson (or the course) of the exercise on screen as mastered, then checks the
// mastered list and the next batch. Past the welcome letter, so the next batch has exercises.
void master_and_check(Context& t, bool course) {
  practise_until_batches_hold(t.folder(), 3);
  t.open();
  const CurrentExercise shown = t.context.current.peek();
  const InternedString unit = course ? shown.course_id : shown.lesson_id;
  const InternedString other = course ? shown.lesson_id : shown.course_id;
  // Mastering puts the chosen unit on the blacklist, not the other of lesson and course, and
  // clears both the pending batch and the exercise on screen.
  ASSERT_TRUE(course ? t.context.master_current_course() : t.context.master_current_lesson());
  EXPECT_TRUE(t.engine().blacklisted(unit));
  EXPECT_FALSE(t.engine().blacklisted(other));
  EXPECT_TRUE(t.context.batch.peek().empty());
  EXPECT_EQ(t.context.current.peek(), CurrentExercise{});

  // The next skip asks for a new batch, which must hold nothing of the mastered unit.
  ASSERT_TRUE(t.context.next_exercise(false));
  auto owner = [course](const auto& exercise) {
    return course ? exercise.course_id : exercise.lesson_id;
  };
  EXPECT_NE(owner(t.context.current.peek()), unit);
  for (const auto& m : t.context.batch.peek()) EXPECT_NE(owner(m), unit) << m.id.str();
}

TEST_F(Context, MasteringTheLesson) { master_and_check(*this, /*course=*/false); }

TEST_F(Context, MasteringTheCourse) { master_and_check(*this, /*course=*/true); }

// A fresh library opens on the welcome letter; mastering it at once must not leave the tutor
// with nothing to practise.
TEST(FreshLibrary, MasteringTheWelcomeLetterAtOnce) {
  // Both lesson and course are tried, each on a new folder and context, since a fresh library
  // starts on the welcome letter.
  for (bool course : {false, true}) {
    auto dir = vantu::TempDir::create();
    ASSERT_TRUE(dir);
    AppContext context = AppContext::create(
        ContextSeams{.clock = [] { return kNow; }, .scheduler = scheduler_seams()});
    ASSERT_TRUE(context.open_library(dir->path()));
    const CurrentExercise letter = context.current.peek();
    ASSERT_FALSE(letter.items.empty());
    ASSERT_TRUE(course ? context.master_current_course() : context.master_current_lesson());
    auto next = context.next_exercise(false);
    ASSERT_TRUE(next) << (course ? "course: " : "lesson: ") << next.error().display();
    EXPECT_FALSE(context.current.peek().items.empty());
    // The next exercise must belong to a different lesson and have items to show.
    EXPECT_NE(context.current.peek().lesson_id, letter.lesson_id);
  }
}

// The letter's instructions ask for "Master course" once it is read. Then the letter must not
// come back: the scheduler reviews a lesson mastered by its score, but never a mastered course.
TEST(FreshLibrary, MasterCourseOnTheWelcomeLetterOpensTheFirstSoundsLesson) {
  const InternedString letter("ludora::en::welcome_letter");
  const InternedString first_sounds("ludora::en::symbols::1::sounds::reading");
  const auto library = embedded();
  ASSERT_TRUE(library.courses.contains(letter));
  // The letter's instructions must be inlined text that tells the tutor to press the button.
  const auto& instructions = library.courses.at(letter).instructions;
  ASSERT_TRUE(instructions);
  const auto* text = std::get_if<vantu::data::InlinedAsset>(&*instructions);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->content.find("press \"Master course\""), std::string::npos) << text->content;

  // Several scheduler seeds are tried, since a batch's contents depend on the seed.
  for (std::uint64_t seed : {kSeed, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    auto dir = vantu::TempDir::create();
    ASSERT_TRUE(dir);
    AppContext context = AppContext::create(ContextSeams{
        .clock = [] { return kNow; }, .scheduler = {.seed = seed, .clock = scheduler_seams().clock}});
    ASSERT_TRUE(context.open_library(dir->path()));
    ASSERT_EQ(context.current.peek().course_id, letter);
    // As the button does: mark the course, then move on without a score.
    ASSERT_TRUE(context.master_current_course());
    ASSERT_TRUE(context.next_exercise(false));

    std::vector<InternedString> first_batch = ids_of(context.batch.peek());
    // The pending manifests plus the exercise on screen form the whole first batch after the
    // letter.
    first_batch.push_back(context.current.peek().exercise_id);
    EXPECT_NE(std::find(first_batch.begin(), first_batch.end(), first_sounds), first_batch.end());
    for (InternedString id : first_batch) {
      // No identifier in that batch may begin with the letter's identifier.
      EXPECT_FALSE(id.str().starts_with(letter.str())) << id.str();
    }
    // Every item marked right, exercise after exercise: the letter stays away.
    for (int shown = 0; shown < 60; ++shown) {
      CurrentExercise now = context.current.peek();
      ASSERT_FALSE(now.items.empty()) << shown;
      EXPECT_NE(now.course_id.str(), letter.str()) << "exercise " << shown;
      for (auto& item : now.items) item.correct = true;
      context.current.set(now);
      ASSERT_TRUE(context.next_exercise(true)) << shown;
    }
  }
}

TEST_F(Context, FailedScoringChangesNothing) {
  practise_until_batches_hold(folder(), 3);
  open();
  const CurrentExercise shown = marked(context.current.peek().exercise_id, 4, 3);
  context.current.set(shown);
  const std::vector<InternedString> pending = ids_of(context.batch.peek());
  // With the practice_stats table gone, the engine's next score fails.
  drop_table(folder() / ".vantu" / "practice_stats.db", "practice_stats");
  auto next = context.next_exercise(true);
  ASSERT_FALSE(next);
  EXPECT_NE(next.error().display().find("cannot score exercise"), std::string::npos)
      << next.error().display();
  // The failed score leaves the exercise on screen and the pending batch as they were.
  EXPECT_EQ(context.current.peek(), shown);
  EXPECT_EQ(ids_of(context.batch.peek()), pending);
}

TEST_F(Context, FailedMasteringChangesNothing) {
  practise_until_batches_hold(folder(), 3);
  open();
  const CurrentExercise shown = context.current.peek();
  const std::vector<InternedString> pending = ids_of(context.batch.peek());
  // With the blacklist table gone, both ways of mastering fail.
  drop_table(folder() / ".vantu" / "blacklist.db", "blacklist");
  for (bool course : {false, true}) {
    auto mastered = course ? context.master_current_course() : context.master_current_lesson();
    ASSERT_FALSE(mastered);
    // Each failure leaves the screen, the pending batch and the engine's list unchanged.
    EXPECT_EQ(context.current.peek(), shown);
    EXPECT_EQ(ids_of(context.batch.peek()), pending);
    EXPECT_FALSE(engine().blacklisted(course ? shown.course_id : shown.lesson_id));
  }
}

TEST_F(Context, MasteringWithoutALessonChangesNothing) {
  open();
  const std::vector<ExerciseManifest> pending = context.batch.peek();
  // An exercise the library does not know, so no lesson can be found for it.
  const CurrentExercise unknown = marked(InternedString("ludora::en::nowhere"), 2, 1);
  context.current.set(unknown);
  for (bool course : {false, true}) {
    auto mastered = course ? context.master_current_course() : context.master_current_lesson();
    ASSERT_FALSE(mastered);
    EXPECT_EQ(mastered.error().display(),
              "Failed to get lesson ID for exercise ludora::en::nowhere");
    EXPECT_EQ(context.current.peek(), unknown);
    EXPECT_EQ(ids_of(context.batch.peek()), ids_of(pending));
  }
  auto blacklisted = engine().get_blacklist_entries();
  ASSERT_TRUE(blacklisted);
  // Neither attempt wrote anything to the mastered list.
  EXPECT_TRUE(blacklisted->empty());
}

TEST_F(Context, EveryWriteThroughTheEngineIsSignalledOnceItsLockIsFree) {
  open();
  // A reader as the screens have them: it asks the engine again at the signal, at once (no
  // batch is open), so a signal sent under the engine's lock would never return.
  ui::Memo<std::size_t> mastered([this] {
    (void)context.engine_writes();
    // A failed read gives 99, a count no step below expects, so it shows as a mismatch.
    auto entries = context.engine.peek()->read()->get_blacklist_entries();
    return entries ? entries->size() : 99;
  });
  std::uint64_t writes = context.engine_writes.peek();
  // Checks one call: whether it succeeded, how many times engine_writes rose, and the mastered
  // count the memo sees afterwards. It then takes the new write count as the base for the next
  // step.
  const auto step = [&](const char* what, vantu::Result<void, vantu::ChainedError> done,
                        bool succeeds, std::uint64_t bumps, std::size_t listed) {
    EXPECT_EQ(done.has_value(), succeeds) << what;
    EXPECT_EQ(context.engine_writes.peek(), writes + bumps) << what;
    EXPECT_EQ(mastered.peek(), listed) << what;
    writes = context.engine_writes.peek();
  };
  // One score is one signalled write; the memo still sees nothing mastered.
  step("a score", context.next_exercise(/*score=*/true), true, 1, 0);
  step("a skip, which writes nothing", context.next_exercise(/*score=*/false), true, 0, 0);
  const InternedString lesson = context.current.peek().lesson_id;
  ASSERT_FALSE(lesson.empty());
  // Mastering signals once, and the memo, recomputed after the lock is free, sees one entry.
  step("mastering the lesson", context.master_current_lesson(), true, 1, 1);
  step("moving on", context.next_exercise(/*score=*/false), true, 0, 1);
  step("mastering the course", context.master_current_course(), true, 1, 2);
  // Removal from the mastered list also signals, which brings the count back to one.
  step("taking the lesson off the list", context.remove_from_mastered(lesson), true, 1, 1);
  context.current.set(marked(InternedString("ludora::en::nowhere"), 2, 1));
  step("a unit to master that is not found, before any write", context.master_current_lesson(),
       false, 0, 1);
}

TEST_F(Context, DisplayNamesFollowTheUnitType) {
  open();
  const CurrentExercise shown = context.current.peek();
  // Courses get the course form; lessons and exercises get the lesson form.
  EXPECT_EQ(context.unit_display_name(shown.course_id),
            ludora::utils::course_display_name(shown.course_id));
  EXPECT_EQ(context.unit_display_name(shown.lesson_id),
            ludora::utils::lesson_display_name(shown.lesson_id));
  EXPECT_EQ(context.unit_display_name(shown.exercise_id),
            ludora::utils::lesson_display_name(shown.exercise_id));
  const InternedString unknown("ludora::en::words::999");
  // An identifier the library lacks shows as itself, with a zero score.
  EXPECT_EQ(context.unit_display_name(unknown), "ludora::en::words::999");
  EXPECT_EQ(context.unit_score_or_zero(unknown), 0.0f);
}

TEST(FilterCourseIds, PlainSubstringInOrder) {
  const std::vector<InternedString> ids = {
      InternedString("ludora::en::words::2"), InternedString("ludora::en::texts::words::1"),
      InternedString("ludora::en::symbols::1"), InternedString("ludora::en::words::10")};
  // A plain substring match: a texts course whose text name is "words" matches too, and the input
  // order is kept.
  EXPECT_EQ(ludora::context::filter_course_ids(ids, "words"),
            (std::vector<InternedString>{ids[0], ids[1], ids[3]}));
  // An empty list, or a word that no identifier contains, gives an empty result.
  EXPECT_TRUE(ludora::context::filter_course_ids({}, "words").empty());
  EXPECT_TRUE(ludora::context::filter_course_ids(ids, "writing").empty());
}

}  // namespace

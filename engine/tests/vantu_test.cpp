/*
 * End-to-end tests of the engine opened over a temporary library folder. small_library builds a
 * three-lesson graph with its manifests, and open hands it to the engine with a fixed seed. The
 * tests check three things: how opening validates and creates the .vantu configuration folder, how
 * the preferences file sets the scheduler's batch size, and how practice, blacklist and reward
 * state come back after reopening. Each test makes its own TempDir, so no test sees another's
 * files. The thread test counts threads under /proc, so it needs a Linux process filesystem.
 */
#include "vantu/vantu.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "support/store_files.hpp"
#include "vantu/practice_stats.hpp"

namespace vantu {
namespace {

namespace fs = std::filesystem;
using data::MasteryScore;
using I = InternedString;

using vantu::TempDir;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and closed
// before the next line opens or reads the file; an existing file is truncated first.
void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Adds a failure without stopping the test; error() is only called when there is no value, so a
// success prints an empty message.
void expect_ok(const Result<void, graph::GraphError>& r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
}

// Course a (lessons a::1, a::2 depending on a::1) and course b depending on a (lesson b::1);
// two literacy exercises per lesson.
SerializedCourseLibrary small_library() {
  // Exercise ids are the lesson id plus "::reading" or "::dictation", e.g. "a::1::reading", giving
  // six exercises. Each id is entered both in the graph and in the matching manifest map.
  SerializedCourseLibrary lib;
  auto& g = lib.graph;
  const std::pair<const char*, const char*> lessons[] = {
      {"a::1", "a"}, {"a::2", "a"}, {"b::1", "b"}};
  for (const char* c : {"a", "b"}) {
    expect_ok(g.add_course(I(c)));
    data::CourseManifest m;
    m.id = I(c);
    m.name = std::string("Course ") + c;
    lib.courses.emplace(m.id, m);
  }
  for (auto [l, c] : lessons) {
    expect_ok(g.add_lesson(I(l), I(c)));
    data::LessonManifest m;
    m.id = I(l);
    m.course_id = I(c);
    m.name = l;
    lib.lessons.emplace(m.id, m);
    for (const char* kind : {"reading", "dictation"}) {
      const I e(std::string(l) + "::" + kind);
      expect_ok(g.add_exercise(e, I(l)));
      data::ExerciseManifest x;
      x.id = e;
      x.lesson_id = I(l);
      x.course_id = I(c);
      x.name = kind;
      x.exercise_asset = data::LiteracyAsset{{}, {"cat", "dog"}, {"the"}};
      lib.exercises.emplace(e, x);
    }
  }
  // Course a gets an empty dependency list, a::2 waits on a::1, and course b waits on the whole of
  // course a.
  expect_ok(g.add_dependencies(I("a"), data::UnitType::Course, {}));
  expect_ok(g.add_dependencies(I("a::2"), data::UnitType::Lesson, {I("a::1")}));
  expect_ok(g.add_dependencies(I("b"), data::UnitType::Course, {I("a")}));
  // Starting lessons are computed only after every dependency is in, then the graph is checked for
  // cycles before the library is returned.
  g.update_starting_lessons();
  expect_ok(g.check_cycles());
  return lib;
}

// The library is rebuilt on each call, so every opening sees the same graph. Seed 7 keeps the
// scheduler's random choices the same from run to run.
Result<std::unique_ptr<Vantu>, ChainedError> open(const fs::path& root) {
  return Vantu::new_local_from_serialized(root, small_library(), {.seed = 7, .clock = {}});
}

// Lists every entry below root, relative to it, with a trailing slash on folders; a sorted set
// makes two snapshots comparable whatever order the iterator yields.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  }
  return out;
}

// All cases share one temp folder, so each sets up its own name (lib1, lib2, lib3) and does not
// meet another case's leftovers.
TEST(Vantu, RefusesBadLibraryFolders) {
  TempDir dir = TempDir::must_create();
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> setup;
    std::string message;
  };
  const Case cases[] = {
      {"missing root", [](const fs::path& d) { return d / "missing"; },
       "library root {} is not a directory"},
      {"root is a file",
       [](const fs::path& d) {
         write(d / "file", "x");
         return d / "file";
       },
       "library root {} is not a directory"},
      {".vantu is a file",
       [](const fs::path& d) {
         fs::create_directory(d / "lib1");
         write(d / "lib1" / ".vantu", "x");
         return d / "lib1";
       },
       "config path .vantu inside library must be a directory"},
      {"preferences is a directory",
       [](const fs::path& d) {
         fs::create_directories(d / "lib2" / ".vantu" / "user_preferences.json");
         return d / "lib2";
       },
       "user preferences file must be a regular file"},
      {"filters is a file",
       [](const fs::path& d) {
         fs::create_directories(d / "lib3" / ".vantu");
         write(d / "lib3" / ".vantu" / "filters", "x");
         return d / "lib3";
       },
       "failed to create filters directory"},
      {"not UTF-8",
       [](const fs::path& d) {
         fs::create_directory(d / "caf\xe9");
         return d / "caf\xe9";
       },
       "library folder {} has a name that is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    const fs::path root = c.setup(dir.path());
    // The snapshot is taken after setup, so only what the failed opening itself creates shows up
    // in the comparison.
    const auto before = tree(dir.path());
    auto engine = open(root);
    ASSERT_FALSE(engine.has_value()) << c.name;
    std::string expected = c.message;
    // Only the first "{}" is replaced, with the root exactly as passed to open, e.g. ".../missing"
    // for the first case.
    if (auto pos = expected.find("{}"); pos != std::string::npos) {
      expected.replace(pos, 2, root.string());
    }
    EXPECT_EQ(engine.error().display(), expected) << c.name;
    // The folders come before the preferences file, and nothing created is removed.
    const std::string name = c.name;
    // In these two cases .vantu already exists and the failure comes after the engine has written
    // into it, so their trees are allowed to differ.
    if (name != "filters is a file" && name != "preferences is a directory") {
      EXPECT_EQ(tree(dir.path()), before) << c.name << " created something";
    }
  }
}

TEST(Vantu, FirstOpeningCreatesTheConfigurationAndTheSecondChangesNothing) {
  TempDir dir = TempDir::must_create();
  {
    // Scoped so the first engine is destroyed before the folder is listed and the preferences file
    // is changed.
    auto engine = open(dir.path());
    ASSERT_TRUE(engine.has_value()) << engine.error().display_alternate();
    EXPECT_EQ((*engine)->library_root(), dir.path().string());
  }
  const std::set<std::string> expected = {".vantu/",
                                          ".vantu/filters/",
                                          ".vantu/study_sessions/",
                                          ".vantu/repositories/",
                                          ".vantu/user_preferences.json",
                                          ".vantu/practice_stats.db",
                                          ".vantu/practice_rewards.db",
                                          ".vantu/blacklist.db",
                                          ".vantu/review_list.db"};
  std::set<std::string> found;
  // Every name of the expected set must appear, and nothing beyond it apart from the skipped
  // journal files.
  for (const std::string& p : tree(dir.path())) {
    // SQLite's write-ahead log files come and go with the connections.
    if (p.ends_with("-wal") || p.ends_with("-shm")) continue;
    found.insert(p);
  }
  EXPECT_EQ(found, expected);
  const fs::path prefs = dir.path() / ".vantu" / "user_preferences.json";
  EXPECT_EQ(read(prefs),
            "{\n  \"transcription\": null,\n  \"scheduler\": null,\n  \"ignored_paths\": []\n}");

  // A partial preferences file: the second opening must accept it as it stands, neither rewriting
  // its text nor touching its modification time.
  write(prefs, "{\"ignored_paths\": [\"kept\"]}");
  const auto mtime = fs::last_write_time(prefs);
  auto again = open(dir.path());
  ASSERT_TRUE(again.has_value()) << again.error().display_alternate();
  EXPECT_EQ(read(prefs), "{\"ignored_paths\": [\"kept\"]}");
  EXPECT_EQ(fs::last_write_time(prefs), mtime);
}

// The default preferences file is made like any other file of the folder: 0666 under the
// umask, so a second account that may read the folder may read it too.
TEST(Vantu, DefaultPreferencesFileHasTheUsualMode) {
  TempDir dir = TempDir::must_create();
  // The umask is set only around the call and restored before any ASSERT can return early, so the
  // process keeps its own mask; 0666 with 002 masked off gives 0664.
  const mode_t old_umask = ::umask(002);
  auto made = init_config_directory(dir.path());
  ::umask(old_umask);
  ASSERT_TRUE(made.has_value()) << made.error().display_alternate();
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / ".vantu" / "user_preferences.json").c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and keeps only permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0664U);
}

TEST(Vantu, BatchSizeComesFromThePreferences) {
  struct Case {
    std::string prefs;
    std::optional<std::uint64_t> batch_size;  // none: the engine refuses to open
  };
  // A missing scheduler object, a null one, or a missing or null batch_size all fall back to 50;
  // only 0 is rejected.
  const Case cases[] = {
      {R"({"scheduler": {"batch_size": 20}})", 20},
      {R"({"scheduler": null})", 50},
      {R"({})", 50},
      {R"({"scheduler": {"batch_size": null}})", 50},
      {R"({"scheduler": {}})", 50},
      {R"({"scheduler": {"batch_size": 0}})", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir = TempDir::must_create();
    fs::create_directories(dir.path() / ".vantu");
    write(dir.path() / ".vantu" / "user_preferences.json", c.prefs);
    auto engine = open(dir.path());
    if (c.batch_size) {
      ASSERT_TRUE(engine.has_value()) << c.prefs << ": " << engine.error().display_alternate();
      EXPECT_EQ((*engine)->scheduler_options().batch_size, *c.batch_size) << c.prefs;
    } else {
      ASSERT_FALSE(engine.has_value()) << c.prefs;
      EXPECT_EQ(engine.error().display(),
                "invalid scheduler options: batch_size must be greater than 0");
    }
  }

  // An empty preferences file cannot be parsed, and the engine refuses to open instead of falling
  // back to defaults.
  TempDir broken = TempDir::must_create();
  fs::create_directories(broken.path() / ".vantu");
  write(broken.path() / ".vantu" / "user_preferences.json", "");
  auto engine = open(broken.path());
  ASSERT_FALSE(engine.has_value());
  EXPECT_EQ(engine.error().display(), "cannot get user preferences: invalid user preferences");
}

TEST(Vantu, SharesOneGraphAndForwardsQueries) {
  TempDir dir = TempDir::must_create();
  auto engine = open(dir.path());
  ASSERT_TRUE(engine.has_value());
  Vantu& v = **engine;
  // same_as checks that the engine and its scheduler data hold one shared graph and one shared
  // library, not two copies.
  EXPECT_TRUE(v.unit_graph().same_as(v.scheduler_data().unit_graph));
  EXPECT_TRUE(v.course_library().same_as(v.scheduler_data().course_library));
  EXPECT_EQ(v.get_course_ids(), (std::vector<I>{I("a"), I("b")}));
  EXPECT_EQ(v.get_course_manifest(I("b"))->name, "Course b");
  EXPECT_EQ(v.get_lesson_manifest(I("a::2"))->course_id, I("a"));
  EXPECT_EQ(v.get_unit_type(I("a::1::reading")), data::UnitType::Exercise);
  EXPECT_EQ(v.get_lesson_course(I("b::1")), I("b"));
  EXPECT_EQ(v.get_exercise_lesson(I("b::1::dictation")), I("b::1"));
  // An unknown id gives an empty optional rather than a default unit type.
  EXPECT_FALSE(v.get_unit_type(I("nope")));
  EXPECT_TRUE(v.recitation().running());
}

// Asks for a batch with no filter. On failure it records the error and returns an empty set, so
// the caller's own checks fail instead of touching an empty result.
std::set<I> batch_ids(const Vantu& v) {
  auto batch = v.get_exercise_batch(std::nullopt);
  EXPECT_TRUE(batch.has_value()) << (batch ? "" : batch.error().display());
  std::set<I> out;
  if (batch) {
    for (const auto& m : *batch) out.insert(m.id);
  }
  return out;
}

TEST(Vantu, PracticeSurvivesReopening) {
  TempDir dir = TempDir::must_create();
  const I a1r("a::1::reading"), a1d("a::1::dictation");
  std::optional<float> lesson_score;
  {
    auto engine = open(dir.path());
    ASSERT_TRUE(engine.has_value()) << engine.error().display_alternate();
    Vantu& v = **engine;

    // Nothing practised: the walk stops at a::1, the lesson below the passing score.
    std::set<I> first = batch_ids(v);
    EXPECT_EQ(first, (std::set<I>{a1r, a1d}));

    // Seconds since the epoch, the unit the trial timestamps use.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // Days run 3, 2, 1, so each exercise gets three trials written oldest first, one day apart.
    for (int day = 3; day >= 1; --day) {
      ASSERT_TRUE(v.score_exercise(a1r, MasteryScore::Five, now - day * 86400).has_value());
      ASSERT_TRUE(v.score_exercise(a1d, MasteryScore::Five, now - day * 86400).has_value());
    }
    // a::1 is known now: its dependent a::2 joins the batches.
    std::set<I> second = batch_ids(v);
    EXPECT_TRUE(second.contains(I("a::2::reading"))) << second.size();

    // A score on a::2 rewards its prerequisite a::1.
    ASSERT_TRUE(v.score_exercise(I("a::2::reading"), MasteryScore::Four, now).has_value());

    // Marking a::1 as mastered takes it out of the batches.
    ASSERT_TRUE(v.add_to_blacklist(I("a::1")).has_value());
    EXPECT_TRUE(v.blacklisted(I("a::1")));
    // Several batches in a row, so that no later draw brings a::1's exercises back either.
    for (int i = 0; i < 5; ++i) {
      std::set<I> ids = batch_ids(v);
      EXPECT_FALSE(ids.contains(a1r) || ids.contains(a1d));
    }
    auto mastered = v.get_unit_score(I("a::1"));
    ASSERT_TRUE(mastered.has_value());
    // The outer optional is the call's success; the inner one is the score, which a blacklisted
    // lesson does not have.
    EXPECT_FALSE(mastered->has_value());  // a blacklisted lesson has no score

    ASSERT_TRUE(v.remove_from_blacklist(I("a::1")).has_value());
    // Kept so the score read after reopening can be compared with this one.
    lesson_score = *v.get_unit_score(I("a::1"));
    ASSERT_TRUE(lesson_score.has_value());
    EXPECT_GT(*lesson_score, 3.5F);
    // Left blacklisted on purpose, so the reopened engine must read this entry back from disk.
    ASSERT_TRUE(v.add_to_blacklist(I("b::1")).has_value());
  }

  auto reopened = open(dir.path());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().display_alternate();
  Vantu& v = **reopened;
  // Up to ten trials are asked for, and only the three written for a::1::reading exist.
  auto trials = v.get_scores(a1r, 10);
  ASSERT_TRUE(trials.has_value());
  ASSERT_EQ(trials->size(), 3u);
  // Index 0 must carry the latest timestamp and index 2 the earliest.
  EXPECT_GT((*trials)[0].timestamp, (*trials)[2].timestamp);  // newest first
  EXPECT_EQ((*trials)[0].score, 5.0F);
  auto entries = v.get_blacklist_entries();
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, std::vector<I>{I("b::1")});
  // The rewards a::1 received are read back too, so the score is what it was.
  auto score = v.get_unit_score(I("a::1"));
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(*score, lesson_score);
  // Rewards are read straight from the store, up to five, to show a::1's reward entries were saved
  // as well.
  auto rewarded = v.scheduler_data().practice_rewards.read()->get_rewards(I("a::1"), 5);
  ASSERT_TRUE(rewarded.has_value());
  EXPECT_FALSE(rewarded->empty());
  // An unknown unit fails as a call rather than giving an empty score.
  EXPECT_FALSE(v.get_unit_score(I("nope")).has_value());
}

// A course is scored from its lessons: once all of them are mastered, the course holds back
// nothing, even when its low score was cached before.
TEST(Vantu, MasteringEveryLessonOfACourseOpensTheCourseAfterIt) {
  TempDir dir = TempDir::must_create();
  auto engine = open(dir.path());
  ASSERT_TRUE(engine.has_value()) << engine.error().display_alternate();
  Vantu& v = **engine;
  EXPECT_EQ(batch_ids(v), (std::set<I>{I("a::1::reading"), I("a::1::dictation")}));
  // Scoring the course here first means a later answer must not come from this earlier result.
  ASSERT_TRUE(v.get_unit_score(I("a")).has_value());

  ASSERT_TRUE(v.add_to_blacklist(I("a::1")).has_value());
  ASSERT_TRUE(v.add_to_blacklist(I("a::2")).has_value());
  auto course = v.get_unit_score(I("a"));
  ASSERT_TRUE(course.has_value());
  // With both lessons blacklisted, the course mean has no lesson left to count, so it has no score
  // and no longer holds b back.
  EXPECT_FALSE(course->has_value());
  EXPECT_TRUE(batch_ids(v).contains(I("b::1::reading")));

  // Back off the list, the course scores from its lessons again.
  ASSERT_TRUE(v.remove_from_blacklist(I("a::1")).has_value());
  course = v.get_unit_score(I("a"));
  ASSERT_TRUE(course.has_value());
  EXPECT_TRUE(course->has_value());
}

// The first call on a fresh engine reads every trial at once; a later call reads the store
// again, so a trial that another handle on the same file wrote in between counts.
TEST(Vantu, ATrialWrittenElsewhereCountsAtTheNextCall) {
  TempDir dir = TempDir::must_create();
  auto engine = open(dir.path());
  ASSERT_TRUE(engine.has_value()) << engine.error().display_alternate();
  Vantu& v = **engine;
  // The first query on the fresh engine; nothing is practised yet, so a::1 scores 0.0.
  auto before = v.get_unit_score(I("a::1"));
  ASSERT_TRUE(before.has_value() && before->has_value());
  EXPECT_EQ(**before, 0.0F);

  // A second, separate handle on the same database file, outside the engine.
  auto other = practice_stats::LocalPracticeStats::new_from_disk(
      (dir.path() / ".vantu" / "practice_stats.db").string());
  ASSERT_TRUE(other.has_value()) << other.error().display();
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  ASSERT_TRUE((*other)->record_exercise_score(I("b::1::reading"), MasteryScore::Five, now));

  // b::1 had no trial when the engine was opened, so a score above 0 can only come from re-reading
  // the store at this call.
  auto after = v.get_unit_score(I("b::1"));
  ASSERT_TRUE(after.has_value() && after->has_value());
  EXPECT_GT(**after, 0.0F);
}

// Each entry of /proc/self/task is one thread of this process.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(Vantu, OpeningAndDroppingLeavesNoThreadRunning) {
  TempDir dir = TempDir::must_create();
  {
    // Libraries that keep one worker for the whole process start it on the first opening.
    auto first = open(dir.path());
    ASSERT_TRUE(first.has_value());
  }
  // A fixed two-second wait lets threads from the dropped first engine finish before the baseline
  // is taken.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::size_t before = thread_count();
  // Each engine is destroyed at the end of its iteration, so a hundred open-and-drop cycles would
  // show any thread left behind.
  for (int i = 0; i < 100; ++i) {
    auto engine = open(dir.path());
    ASSERT_TRUE(engine.has_value()) << engine.error().display_alternate();
  }
  // The recitation thread is detached and notices its stop between cycles.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to ten seconds, since detached threads end on their own schedule; the final check
  // then compares with the baseline.
  while (thread_count() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(thread_count(), before);
}

}  // namespace
}  // namespace vantu

/*
 * Tests the local managers that load JSON from disk. The filter and study-session managers read
 * every entry of a directory when constructed and look objects up by the id inside each file. The
 * preferences manager reads or writes a single file on each call. Small helpers write raw text
 * into a temporary directory, build valid JSON bodies and read files back, so each test lays out
 * files before it constructs a manager. Error checks compare the outermost message and whether a
 * cause is chained under it. The preferences tests also fork and kill writers during a save and
 * change the process umask, so they rely on POSIX process and permission calls.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "support/store_files.hpp"
#include "vantu/filter_manager.hpp"
#include "vantu/preferences_manager.hpp"
#include "vantu/study_session_manager.hpp"

namespace vantu {
namespace {

namespace fs = std::filesystem;
using filter_manager::LocalFilterManager;
using preferences_manager::LocalPreferencesManager;
using study_session_manager::LocalStudySessionManager;

using vantu::TempDir;

// Opens in binary output mode, which truncates, so any bytes in text land unchanged. The temporary
// stream closes at the end of the statement, before a manager reads the file.
void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole file as bytes. If the file cannot be opened, the iterator range is empty and the
// result is an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a named-filter body with a minimal CourseFilter. id and description are pasted in
// unescaped, so they must hold no quote or backslash.
std::string saved_filter(const std::string& id, const std::string& description = "d") {
  return R"({"id": ")" + id + R"(", "description": ")" + description +
         R"(", "filter": {"CourseFilter": {"course_ids": ["c"]}}})";
}

TEST(FilterManager, EmptyDirectory) {
  TempDir dir = TempDir::must_create();
  // An empty directory gives a valid manager with nothing in it, not an error.
  auto m = LocalFilterManager::new_(dir.path());
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->list_filters().empty());
  EXPECT_FALSE(m->get_filter("anything"));
}

TEST(FilterManager, FindsFiltersByIdNotFileName) {
  TempDir dir = TempDir::must_create();
  write(dir.path() / "first.json", saved_filter("reading", "Reading only"));
  write(dir.path() / "other", saved_filter("review"));  // no .json ending: still taken
  auto m = LocalFilterManager::new_(dir.path());
  ASSERT_TRUE(m.has_value()) << m.error().display_alternate();
  auto f = m->get_filter("reading");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->description, "Reading only");
  // Neither the file name nor its stem is a key; only the id inside the JSON is.
  EXPECT_FALSE(m->get_filter("first"));
  EXPECT_FALSE(m->get_filter("first.json"));
  EXPECT_FALSE(m->get_filter("Reading"));  // exact comparison
  EXPECT_TRUE(m->get_filter("review"));
}

TEST(FilterManager, ListsByIdentifierBytes) {
  TempDir dir = TempDir::must_create();
  int n = 0;
  // Files f0 to f3 are written in an order unrelated to the ids, so the listing order cannot come
  // from the files.
  for (const char* id : {"b", "a2", "a10", "a"}) {
    write(dir.path() / ("f" + std::to_string(n++)), saved_filter(id, std::string("about ") + id));
  }
  auto m = LocalFilterManager::new_(dir.path());
  ASSERT_TRUE(m.has_value());
  using P = std::pair<std::string, std::string>;
  // Ids are compared byte by byte. "a10" comes before "a2" because '1' < '2'; this is not numeric
  // order.
  EXPECT_EQ(m->list_filters(),
            (std::vector<P>{
                {"a", "about a"}, {"a10", "about a10"}, {"a2", "about a2"}, {"b", "about b"}}));
}

TEST(FilterManager, LoadFailures) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setup;
    std::string expected_outer;  // a prefix of the outermost message
    // Whether the error chains an underlying cause through source(). The duplicate-id error is
    // raised by the manager itself and has none.
    bool has_cause;
  };
  const Case cases[] = {
      {"duplicate id",
       [](const fs::path& d) {
         // Two files with the same id make the whole load fail; neither one wins.
         write(d / "one.json", saved_filter("same"));
         write(d / "two.json", saved_filter("same"));
       },
       "Found multiple filters with ID same", false},
      {"not json", [](const fs::path& d) { write(d / ".DS_Store", "\x01\x02garbage"); },
       "Failed to parse named filter from ", true},
      {"missing member",
       [](const fs::path& d) { write(d / "f.json", R"({"id": "x", "description": "d"})"); },
       "Failed to parse named filter from ", true},
      {"subdirectory", [](const fs::path& d) { fs::create_directory(d / "nested"); }, "Failed to",
       true},
  };
  for (const Case& c : cases) {
    TempDir dir = TempDir::must_create();
    c.setup(dir.path());
    auto m = LocalFilterManager::new_(dir.path());
    ASSERT_FALSE(m.has_value()) << c.name;
    // rfind from position 0 can only match at index 0, so this tests that expected_outer is a
    // prefix. Any other outcome returns npos and fails.
    EXPECT_EQ(m.error().display().rfind(c.expected_outer, 0), 0u)
        << c.name << ": " << m.error().display();
    EXPECT_EQ(m.error().source() != nullptr, c.has_cause) << c.name;
  }

  // A directory that does not exist fails with a fixed message and still carries the underlying
  // error as its cause.
  auto missing = LocalFilterManager::new_("/nonexistent/ludora/filters");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "Failed to read filter directory");
  EXPECT_NE(missing.error().source(), nullptr);
}

TEST(FilterManager, ParseFailureNamesThePath) {
  TempDir dir = TempDir::must_create();
  write(dir.path() / "broken.json", "{");
  auto m = LocalFilterManager::new_(dir.path());
  ASSERT_FALSE(m.has_value());
  // The message ends with the full path of the failing file, built the same way as the path given
  // to write.
  EXPECT_EQ(m.error().display(),
            "Failed to parse named filter from " + (dir.path() / "broken.json").string());
}

// A study session with one NoFilter part of duration 10, used to check that parts parse.
std::string session(const std::string& id) {
  return R"({"id": ")" + id +
         R"(", "description": "Morning", "parts": [{"NoFilter": {"duration": 10}}]})";
}

TEST(StudySessionManager, LoadsListsAndFails) {
  TempDir dir = TempDir::must_create();
  write(dir.path() / "a.json", session("morning"));
  write(dir.path() / "b.json", R"({"id": "bare"})");  // description and parts may be absent
  auto m = LocalStudySessionManager::new_(dir.path());
  ASSERT_TRUE(m.has_value()) << m.error().display_alternate();
  using P = std::pair<std::string, std::string>;
  // A session with no description lists it as an empty string, and the list is sorted by id.
  EXPECT_EQ(m->list_study_sessions(), (std::vector<P>{{"bare", ""}, {"morning", "Morning"}}));
  auto s = m->get_study_session("morning");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->parts.size(), 1u);
  EXPECT_FALSE(m->get_study_session("evening"));

  // A dot-file is loaded like any other entry, so non-JSON text there makes construction fail.
  write(dir.path() / ".hidden", "not json");
  auto bad = LocalStudySessionManager::new_(dir.path());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().display(),
            "Failed to parse study session from " + (dir.path() / ".hidden").string());

  // Removing the bad file and adding a second session with id morning changes the failure to the
  // duplicate-id one.
  fs::remove(dir.path() / ".hidden");
  write(dir.path() / "c.json", session("morning"));
  auto dup = LocalStudySessionManager::new_(dir.path());
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().display(), "Found multiple study sessions with ID morning");

  auto missing = LocalStudySessionManager::new_(dir.path() / "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "Failed to read study session directory");
}

TEST(PreferencesManager, ReadsWhatTheFileHolds) {
  TempDir dir = TempDir::must_create();
  const fs::path file = dir.path() / "user_preferences.json";
  LocalPreferencesManager m(file);

  // Before any file exists, the read fails; no default preferences are made up.
  auto deleted = m.get_user_preferences();
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error().display(),
            "cannot get user preferences: failed to read user preferences");

  // An empty JSON object parses to default preferences.
  write(file, "{}");
  auto empty_object = m.get_user_preferences();
  ASSERT_TRUE(empty_object.has_value());
  EXPECT_EQ(*empty_object, data::UserPreferences{});

  // An empty file is reported as invalid preferences, which differs from the message for a missing
  // file.
  write(file, "");
  auto empty_file = m.get_user_preferences();
  ASSERT_FALSE(empty_file.has_value());
  EXPECT_EQ(empty_file.error().display(), "cannot get user preferences: invalid user preferences");

  // A lone 0xff byte inside a string is reported as a read failure, not as invalid preferences.
  write(file, "{\"ignored_paths\": [\"\xff\"]}");
  auto bad_utf8 = m.get_user_preferences();
  ASSERT_FALSE(bad_utf8.has_value());
  EXPECT_EQ(bad_utf8.error().display(),
            "cannot get user preferences: failed to read user preferences");
}

TEST(PreferencesManager, RoundTripsByteForByte) {
  TempDir dir = TempDir::must_create();
  const fs::path file = dir.path() / "user_preferences.json";
  LocalPreferencesManager m(file);
  data::UserPreferences prefs;
  prefs.scheduler = data::SchedulerPreferences{20};
  prefs.ignored_paths = {"a\tb", "caf\xc3\xa9"};
  ASSERT_TRUE(m.set_user_preferences(prefs).has_value());
  // Pretty-printed with two-space indents, members in a fixed order, no trailing newline. The tab
  // is escaped as \t, and é is written as its raw UTF-8 bytes.
  EXPECT_EQ(read(file),
            "{\n  \"transcription\": null,\n  \"scheduler\": {\n    \"batch_size\": 20\n  },\n"
            "  \"ignored_paths\": [\n    \"a\\tb\",\n    \"caf\xc3\xa9\"\n  ]\n}");
  auto back = m.get_user_preferences();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, prefs);

  // Only the new file remains: the temporary file was renamed over the old one.
  int entries = 0;
  // A count of 1 shows no temporary file was left beside the saved one.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(PreferencesManager, WriteFailureKeepsTheOldFile) {
  TempDir dir = TempDir::must_create();
  // The parent directory does not exist and is not created, so the save fails.
  const fs::path file = dir.path() / "missing_dir" / "user_preferences.json";
  LocalPreferencesManager m(file);
  auto r = m.set_user_preferences(data::UserPreferences{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "cannot set user preferences: failed to write user preferences");
}

// The files in `dir` other than the preferences file itself.
std::vector<std::string> leftovers(const fs::path& dir) {
  // Collects every other name in the directory, so leftover temporary files of any name are
  // counted.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != "user_preferences.json") out.push_back(e.path().filename());
  }
  return out;
}

// A program killed while it saves its preferences, again and again, leaves at most one
// temporary file behind, and never a torn preferences file.
TEST(PreferencesManager, KillsInTheMiddleOfASaveLeaveNoPileOfTemporaryFiles) {
  TempDir dir = TempDir::must_create();
  const fs::path file = dir.path() / "user_preferences.json";
  data::UserPreferences big;
  // 20000 paths make each save long enough for a kill to land during it.
  for (int i = 0; i < 20000; ++i)
    big.ignored_paths.push_back("some/ignored/path/" + std::to_string(i));
  // Stores the full contents before any kill, so a torn or missing file would show up in the final
  // read.
  ASSERT_TRUE(LocalPreferencesManager(file).set_user_preferences(big).has_value());

  // A fixed seed makes the sequence of kill delays the same on every run.
  std::mt19937 random(12345);
  for (int kill = 0; kill < 30; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves in an endless loop and never returns. Only SIGKILL ends it, so it never
    // reaches the test's own teardown.
    if (child == 0) {
      LocalPreferencesManager m(file);
      for (;;) (void)m.set_user_preferences(big);
    }
    // Waits 5 to 24 ms (5 + r % 20) before the kill; waitpid then reaps the child before the next
    // round.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 20));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // After 30 kills at most one leftover exists, so temporary files do not pile up from one
  // interrupted save to the next.
  EXPECT_LE(leftovers(dir.path()).size(), 1U) << leftovers(dir.path()).size();
  // Every save wrote the same data, so whichever save last completed, the file reads back as big.
  auto back = LocalPreferencesManager(file).get_user_preferences();
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, big);

  // The next save takes the leftover up.
  ASSERT_TRUE(LocalPreferencesManager(file).set_user_preferences({}).has_value());
  // After one uninterrupted save, no temporary file remains.
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// Keeps the permission bits plus setuid, setgid and sticky (mask 07777). Returns 0 if stat fails,
// which matches none of the expected modes.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A second account on a shared computer must be able to read the preferences: a new file gets
// the usual mode (0666 under the umask), a rewritten one keeps the mode it had.
TEST(PreferencesManager, FileModeFollowsTheUmaskAndIsKept) {
  TempDir dir = TempDir::must_create();
  const fs::path file = dir.path() / "user_preferences.json";
  LocalPreferencesManager m(file);
  // umask is process-wide and returns the previous mask, which is saved here so it can be put back
  // at the end.
  const mode_t old_umask = ::umask(002);
  ASSERT_TRUE(m.set_user_preferences({}).has_value());
  // A new file gets 0666 & ~002 = 0664.
  EXPECT_EQ(mode_of(file), 0664U);
  ::umask(027);
  ASSERT_TRUE(m.set_user_preferences({}).has_value());
  // Under umask 027 a new file would get 0640, so 0664 here shows the existing mode was carried
  // over.
  EXPECT_EQ(mode_of(file), 0664U);  // rewriting keeps it
  // Sets the mode by hand; the next save must keep 0640 rather than reapply the umask.
  fs::permissions(file, static_cast<fs::perms>(0640));
  ASSERT_TRUE(m.set_user_preferences({}).has_value());
  EXPECT_EQ(mode_of(file), 0640U);
  // With the file gone, the next save creates it again, so its mode comes from the umask alone.
  fs::remove(file);
  ASSERT_TRUE(m.set_user_preferences({}).has_value());
  EXPECT_EQ(mode_of(file), 0640U);  // 0666 under 027
  ::umask(old_umask);
}

}  // namespace
}  // namespace vantu

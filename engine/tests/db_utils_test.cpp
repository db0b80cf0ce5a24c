#include "vantu/db_utils.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "support/store_files.hpp"
#include "vantu/blacklist.hpp"
#include "vantu/practice_rewards.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/review_list.hpp"

namespace {

using namespace std::chrono_literals;
using store_test::fast_settings;
using store_test::RawDb;
using store_test::store_settings;
using testing::ElementsAre;
using testing::HasSubstr;
using vantu::ChainedError;
using vantu::Result;
using vantu::TempDir;
using vantu::db_utils::Connection;
using vantu::db_utils::ConnectionPool;
using vantu::db_utils::PoolSettings;
using Clock = std::chrono::steady_clock;

using Opener = std::function<Result<std::shared_ptr<void>, ChainedError>(const std::string&,
                                                                         const PoolSettings&)>;

template <class Store>
Opener opener() {
  return [](const std::string& path,
            const PoolSettings& settings) -> Result<std::shared_ptr<void>, ChainedError> {
    auto store = Store::new_from_disk(path, settings);
    if (!store) return vantu::unexpected(std::move(store.error()));
    return std::shared_ptr<void>(std::move(*store));
  };
}

struct StoreCase {
  const char* file;
  Opener open;
  int migrations;
  std::vector<std::string> schema;
  const char* context;  // null: the migration error comes back unchanged
};

std::vector<StoreCase> store_cases() {
  return {
      {"practice_stats.db",
       opener<vantu::practice_stats::LocalPracticeStats>(),
       6,
       {"table practice_stats", "index trials", "table uids", "index unit_ids"},
       "failed to initialize practice stats DB"},
      {"practice_rewards.db",
       opener<vantu::practice_rewards::LocalPracticeRewards>(),
       4,
       {"table practice_rewards", "index rewards", "table uids", "index unit_ids"},
       "failed to initialize practice rewards DB"},
      {"blacklist.db",
       opener<vantu::blacklist::LocalBlacklist>(),
       2,
       {"table blacklist", "index unit_id_index"},
       nullptr},
      {"review_list.db",
       opener<vantu::review_list::LocalReviewList>(),
       2,
       {"table review_list", "index unit_id_index"},
       "failed to initialize review list DB"},
  };
}

// Every message of the error's chain, outside in.
std::string chain_text(const ChainedError& e) { return e.display_alternate(); }

TEST(StoreOpening, NewFileGetsEverySchemaStepOnceAndWriteAheadLogging) {
  for (const auto& c : store_cases()) {
    SCOPED_TRACE(c.file);
    TempDir dir = TempDir::must_create();
    const auto path = dir.file(c.file);
    {
      auto store = c.open(path, store_settings());
      ASSERT_TRUE(store) << chain_text(store.error());
      RawDb raw(path);
      EXPECT_EQ(raw.scalar("PRAGMA user_version"), std::to_string(c.migrations));
      EXPECT_EQ(raw.schema(), c.schema);
      EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
      EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    }
    // A second opening finds nothing to do: rerunning the first step would fail on its table.
    auto again = c.open(path, store_settings());
    ASSERT_TRUE(again) << chain_text(again.error());
    EXPECT_EQ(RawDb(path).scalar("PRAGMA user_version"), std::to_string(c.migrations));
  }
}

TEST(StoreOpening, FileAtVersionThreeGetsOnlyTheLaterSteps) {
  TempDir dir = TempDir::must_create();
  const auto path = dir.file("practice_stats.db");
  {
    RawDb raw(path);
    auto steps = vantu::practice_stats::migrations();
    for (int i = 0; i < 3; ++i) raw.exec(std::string(steps[i].up));
    raw.exec("INSERT INTO uids(unit_id) VALUES ('kept'); PRAGMA user_version = 3;");
  }
  auto store = vantu::practice_stats::LocalPracticeStats::new_from_disk(path, store_settings());
  ASSERT_TRUE(store) << chain_text(store.error());
  RawDb raw(path);
  EXPECT_EQ(raw.scalar("PRAGMA user_version"), "6");
  EXPECT_EQ(raw.scalar("SELECT unit_id FROM uids"), "kept");
  EXPECT_EQ(raw.schema(), (std::vector<std::string>{"table practice_stats", "index trials",
                                                    "table uids", "index unit_ids"}));
}

TEST(StoreOpening, NewerFileIsRefusedAndLeftUnchanged) {
  for (const auto& c : store_cases()) {
    SCOPED_TRACE(c.file);
    TempDir dir = TempDir::must_create();
    const auto path = dir.file(c.file);
    {
      RawDb raw(path);
      raw.exec("PRAGMA journal_mode = WAL; CREATE TABLE future(x); INSERT INTO future VALUES (1);");
      raw.exec("PRAGMA user_version = " + std::to_string(c.migrations + 1));
    }
    const auto before = store_test::read_bytes(path);
    auto store = c.open(path, store_settings());
    ASSERT_FALSE(store);
    if (c.context != nullptr) {
      EXPECT_EQ(store.error().display(), c.context);
    }
    EXPECT_THAT(chain_text(store.error()), HasSubstr("newer"));
    EXPECT_THAT(chain_text(store.error()), HasSubstr("schema version"));
    EXPECT_EQ(store_test::read_bytes(path), before);
  }
}

TEST(StoreOpening, FailingStepRollsBackEverything) {
  struct Case {
    const char* file;
    Opener open;
    const char* existing;   // a table or index in the way of a later step
    const char* untouched;  // what must still be there afterwards
    const char* absent;     // what an earlier step of the same run created
    const char* context;
  };
  const Case cases[] = {
      {"practice_stats.db", opener<vantu::practice_stats::LocalPracticeStats>(),
       "CREATE TABLE practice_stats(other TEXT); INSERT INTO practice_stats VALUES ('old');",
       "SELECT other FROM practice_stats", "uids", "failed to initialize practice stats DB"},
      {"practice_rewards.db", opener<vantu::practice_rewards::LocalPracticeRewards>(),
       "CREATE TABLE practice_rewards(other TEXT); INSERT INTO practice_rewards VALUES ('old');",
       "SELECT other FROM practice_rewards", "uids", "failed to initialize practice rewards DB"},
      {"blacklist.db", opener<vantu::blacklist::LocalBlacklist>(),
       "CREATE TABLE other(other TEXT); INSERT INTO other VALUES ('old'); "
       "CREATE INDEX unit_id_index ON other (other);",
       "SELECT other FROM other", "blacklist", nullptr},
      {"review_list.db", opener<vantu::review_list::LocalReviewList>(),
       "CREATE TABLE other(other TEXT); INSERT INTO other VALUES ('old'); "
       "CREATE INDEX unit_id_index ON other (other);",
       "SELECT other FROM other", "review_list", "failed to initialize review list DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir = TempDir::must_create();
    const auto path = dir.file(c.file);
    RawDb(path).exec(c.existing);
    auto store = c.open(path, store_settings());
    ASSERT_FALSE(store);
    if (c.context != nullptr) {
      EXPECT_EQ(store.error().display(), c.context);
    } else {
      EXPECT_THAT(store.error().display(), HasSubstr("schema migration 2 failed"));
    }
    EXPECT_THAT(chain_text(store.error()), HasSubstr("already exists"));
    RawDb raw(path);
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "0");
    EXPECT_EQ(raw.scalar(c.untouched), "old");
    EXPECT_EQ(raw.scalar(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") +
                         c.absent + "'"),
              "0");
  }
}

// Two programs opening one new library folder at the same moment (a synced or shared folder):
// both must end up with the whole schema, applied once.
TEST(StoreOpening, TwoOpeningsOfOneNewFileAtOnceBothSucceed) {
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir = TempDir::must_create();
    const auto path = dir.file("practice_stats.db");
    std::latch start(2);
    std::string errors[2];
    auto open = [&](int i) {
      start.arrive_and_wait();
      auto store = vantu::practice_stats::LocalPracticeStats::new_from_disk(path);
      if (!store) errors[i] = chain_text(store.error());
    };
    std::thread first(open, 0);
    std::thread second(open, 1);
    first.join();
    second.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    RawDb raw(path);
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "6");
    EXPECT_EQ(raw.schema(), (std::vector<std::string>{"table practice_stats", "index trials",
                                                      "table uids", "index unit_ids"}));
  }
}

// A folder nobody may write to: a read-only one, or for root (who may write anywhere on a
// normal file system) a place in /proc.
std::string unwritable_folder(const TempDir& dir) {
  auto folder = dir.path() / "read-only";
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (access(folder.c_str(), W_OK) == 0) return "/proc/self";
  return folder.string();
}

// A file that is no database, or a folder that cannot be written, cannot get better by
// waiting: the store fails at once, with SQLite's own message after the file's name and no
// context of its own.
TEST(StoreOpening, UnusableFilesFailAtOnce) {
  TempDir dir = TempDir::must_create();
  store_test::write_bytes(dir.file("text.db"), "these are the tutor's notes, not a database\n");
  store_test::write_bytes(dir.file("zeros.db"), std::string(4096, '\0') + "tail");
  store_test::write_bytes(dir.file("random.db"),
                          std::string("\x53\x9a\x01\xfe\x77", 5) + std::string(8000, '\x5c'));
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {dir.file("text.db"), "file is not a database"},
      {dir.file("zeros.db"), "file is not a database"},
      {dir.file("random.db"), "file is not a database"},
      {dir.file("missing/folder/x.db"), "unable to open database file"},
      {unwritable_folder(dir) + "/x.db", "unable to open database file"},
  };
  // A store that waited would take the whole minute; one that fails at once takes far less,
  // on any machine.
  PoolSettings patient = fast_settings();
  patient.connection_timeout = 60s;
  auto check = [&](const Case& c, const StoreCase& store_case) {
    SCOPED_TRACE(c.path + " " + store_case.file);
    auto started = Clock::now();
    auto store = store_case.open(c.path, patient);
    auto waited = Clock::now() - started;
    ASSERT_FALSE(store);
    EXPECT_EQ(chain_text(store.error()), "cannot open " + c.path + ": " + c.message);
    EXPECT_LT(waited, patient.connection_timeout);
  };
  const auto stores = store_cases();
  for (const auto& c : cases) check(c, stores[0]);
  for (const auto& store_case : stores) check(cases[0], store_case);
  EXPECT_EQ(store_test::read_bytes(dir.file("text.db")),
            "these are the tutor's notes, not a database\n");
}

// Writes `text` to a file of /proc/self; false when it cannot.
bool write_proc(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A user may mount a tmpfs in a user and mount namespace of its own, where it is root; the
// test's process (one per case, single-threaded) moves into one before it mounts.
bool enter_own_namespace(std::string* why) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    *why = fmt::format("cannot make a user namespace: {}", std::strerror(errno));
    return false;
  }
  if (!write_proc("/proc/self/setgroups", "deny") ||
      !write_proc("/proc/self/uid_map", fmt::format("0 {} 1", uid)) ||
      !write_proc("/proc/self/gid_map", fmt::format("0 {} 1", gid))) {
    *why = fmt::format("cannot map the user into its namespace: {}", std::strerror(errno));
    return false;
  }
  return true;
}

// A small tmpfs mounted over a folder for the test's life; empty, saying why, when it cannot be.
class SmallDisk {
 public:
  static std::optional<SmallDisk> mount(const std::filesystem::path& at, std::string* why) {
    std::filesystem::create_directory(at);
    const auto mount_tmpfs = [&] {
      return ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    };
    if (mount_tmpfs()) return SmallDisk(at);
    if (errno != EPERM || ::geteuid() == 0 || !enter_own_namespace(why)) {
      if (why->empty()) *why = fmt::format("cannot mount a tmpfs: {}", std::strerror(errno));
      return std::nullopt;
    }
    if (mount_tmpfs()) return SmallDisk(at);
    *why = fmt::format("cannot mount a tmpfs in a namespace of its own: {}", std::strerror(errno));
    return std::nullopt;
  }
  SmallDisk(SmallDisk&& other) noexcept : at_(std::exchange(other.at_, {})) {}
  SmallDisk& operator=(SmallDisk&&) = delete;
  ~SmallDisk() {
    if (!at_.empty() && ::umount(at_.c_str()) != 0) ::umount2(at_.c_str(), MNT_DETACH);
  }
  // Writes a file until the disk takes no more.
  void fill() const {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }

 private:
  explicit SmallDisk(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

// A full disk cannot mend itself while the pool waits: each store fails at once and says so,
// naming its file, whether the file is new or was written before the disk filled up.
TEST(StoreOpening, FullDiskFailsAtOnce) {
  TempDir dir = TempDir::must_create();
  std::string why;
  auto disk = SmallDisk::mount(dir.path() / "disk", &why);
  ASSERT_TRUE(disk) << why;
  PoolSettings patient;  // the stores' own settings, with a wait no failing store could reach
  patient.connection_timeout = 60s;
  const auto stores = store_cases();
  const std::string old_folder = dir.file("disk/old"), new_folder = dir.file("disk/new");
  std::filesystem::create_directory(old_folder);
  std::filesystem::create_directory(new_folder);
  for (const auto& c : stores) {
    auto store = c.open(old_folder + "/" + c.file, store_settings());
    ASSERT_TRUE(store) << chain_text(store.error());
  }
  disk->fill();
  for (const std::string& folder : {old_folder, new_folder}) {
    for (const auto& c : stores) {
      const std::string path = folder + "/" + c.file;
      SCOPED_TRACE(path);
      const std::string before = store_test::read_bytes(path);
      const auto started = Clock::now();
      auto store = c.open(path, patient);
      const auto waited = Clock::now() - started;
      ASSERT_FALSE(store);
      EXPECT_EQ(chain_text(store.error()), "cannot open " + path + ": database or disk is full");
      EXPECT_LT(waited, patient.connection_timeout);
      EXPECT_EQ(store_test::read_bytes(path), before);
    }
  }
}

// ---- Pool -----------------------------------------------------------------------------------

std::unique_ptr<ConnectionPool> make_pool(const std::string& path, const PoolSettings& s) {
  auto pool =
      vantu::db_utils::new_connection_pool(vantu::db_utils::new_connection_manager(path), s);
  if (!pool) throw std::runtime_error(pool.error().display());
  return std::move(*pool);
}

// Waits up to two seconds for the pool's background threads to reach a state.
bool eventually(const std::function<bool()>& done) {
  auto deadline = Clock::now() + 2s;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A joined thread can stay listed under /proc for a moment while the kernel reaps it.
std::size_t thread_count_once_settled(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t n = thread_count();
  while (n != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = thread_count();
  }
  return n;
}

TEST(ConnectionPool, SixthRequestWaitsAndFails) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), fast_settings());
  // On a loaded machine opening one of the five may outlast the short wait: take them for sure.
  std::vector<vantu::db_utils::PooledConnection> held;
  for (int tries = 0; held.size() < 5 && tries < 50; ++tries) {
    if (auto c = pool->get()) held.push_back(std::move(*c));
  }
  ASSERT_EQ(held.size(), 5u);
  auto started = Clock::now();
  auto sixth = pool->get();
  auto waited = Clock::now() - started;
  ASSERT_FALSE(sixth);
  EXPECT_EQ(sixth.error().display(), "timed out waiting for a database connection");
  EXPECT_GE(waited, 280ms);
  EXPECT_LT(waited, 3s);
  EXPECT_EQ(pool->open_connections(), 5U);

  // A connection given back serves the next request: that very connection, with no new one
  // opened (none could be; one that waited for it instead would have timed out). How soon is
  // BM_PoolServesAConnectionGivenBack's.
  const Connection* given_back = &*held.back();
  held.pop_back();
  auto next = pool->get();
  ASSERT_TRUE(next) << next.error().display();
  EXPECT_EQ(&**next, given_back);
  EXPECT_EQ(pool->open_connections(), 5U);
  EXPECT_EQ(pool->idle_connections(), 0U);
}

TEST(ConnectionPool, SixthRequestWaitsForOneGivenBackMeanwhile) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), store_settings());
  std::vector<vantu::db_utils::PooledConnection> held;
  for (int i = 0; i < 5; ++i) held.push_back(std::move(*pool->get()));
  std::thread giver([&] {
    std::this_thread::sleep_for(50ms);
    held.pop_back();
  });
  auto sixth = pool->get();
  giver.join();
  EXPECT_TRUE(sixth) << sixth.error().display();
}

TEST(ConnectionPool, ManyThreadsNeverOpenMoreThanFive) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), PoolSettings{});
  {
    auto c = pool->get();
    ASSERT_TRUE((*c)->execute_batch("CREATE TABLE t(x INTEGER)"));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        auto c = pool->get();
        if (!c || pool->open_connections() > 5) {
          ++failures;
          continue;
        }
        auto stmt = (*c)->prepare_cached("SELECT count(*) FROM t");
        if (!stmt || !stmt->step()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(pool->open_connections(), 5U);
}

TEST(ConnectionPool, ConnectionsAreInitialised) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), store_settings());
  auto c = pool->get();
  ASSERT_TRUE(c);
  auto mode = (*c)->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode && mode->step());
  EXPECT_EQ(*mode->column_text(0), "wal");
  auto sync = (*c)->prepare("PRAGMA synchronous");
  ASSERT_TRUE(sync && sync->step());
  EXPECT_EQ(*sync->column_i64(0), 1);  // NORMAL
  auto limit = (*c)->prepare("PRAGMA journal_size_limit");
  ASSERT_TRUE(limit && limit->step());
  EXPECT_EQ(*limit->column_i64(0), 4 * 1024 * 1024);
  auto checkpoint = (*c)->prepare("PRAGMA wal_autocheckpoint");
  ASSERT_TRUE(checkpoint && checkpoint->step());
  EXPECT_EQ(*checkpoint->column_i64(0), 1000);  // SQLite's own
}

std::uintmax_t size_or_zero(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// The largest write-ahead log a store keeps while it is used: SQLite's 1000 pages of 4 KiB
// with their frame headers, and the commit that crosses them.
constexpr std::uintmax_t kLogBound = 4'500'000;

void score(vantu::practice_stats::LocalPracticeStats& store, int i) {
  const vantu::InternedString exercise("course::lesson::" + std::to_string(i % 100));
  ASSERT_TRUE(store.record_exercise_score(exercise, vantu::data::MasteryScore::Four, i));
}

// The write-ahead log stays bounded while the store is used, and is emptied when the store
// closes, even while another program still has the file open.
TEST(StoreOpening, WriteAheadLogStaysBoundedAndIsEmptiedOnClose) {
  TempDir dir = TempDir::must_create();
  const auto path = dir.file("practice_stats.db");
  auto store = vantu::practice_stats::LocalPracticeStats::new_from_disk(path, store_settings());
  ASSERT_TRUE(store) << chain_text(store.error());
  RawDb other(path);
  ASSERT_EQ(other.scalar("SELECT count(*) FROM practice_stats"), "0");
  std::uintmax_t largest = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_NO_FATAL_FAILURE(score(**store, i));
    largest = std::max(largest, size_or_zero(path + "-wal"));
  }
  EXPECT_LE(largest, kLogBound);
  store->reset();
  EXPECT_EQ(size_or_zero(path + "-wal"), 0U);
  EXPECT_EQ(other.scalar("SELECT count(*) FROM practice_stats"), "2000");
}

// A log that grew past the bound while a long read held checkpoints back is cut back soon
// after the read ends, not kept at its largest until the store closes.
TEST(StoreOpening, WriteAheadLogGrownByALongReadIsCutBack) {
  TempDir dir = TempDir::must_create();
  const auto path = dir.file("practice_stats.db");
  auto store = vantu::practice_stats::LocalPracticeStats::new_from_disk(path, store_settings());
  ASSERT_TRUE(store) << chain_text(store.error());
  RawDb reader(path);
  reader.exec("BEGIN; SELECT count(*) FROM practice_stats;");
  int i = 0;
  for (; i < 5000 && size_or_zero(path + "-wal") <= 2 * kLogBound; ++i) {
    ASSERT_NO_FATAL_FAILURE(score(**store, i));
  }
  ASSERT_GT(size_or_zero(path + "-wal"), 2 * kLogBound);  // the read held the log back
  reader.exec("COMMIT;");
  // The next commit checkpoints the whole log, the one after restarts it and cuts it back.
  for (int k = 0; k < 5; ++k, ++i) ASSERT_NO_FATAL_FAILURE(score(**store, i));
  EXPECT_LE(size_or_zero(path + "-wal"), kLogBound);
  EXPECT_EQ(reader.scalar("SELECT count(*) FROM practice_stats"), std::to_string(i));
}

TEST(ConnectionPool, HousekeepingClosesIdleAndExpiredConnections) {
  TempDir dir = TempDir::must_create();
  PoolSettings s = store_settings();
  s.idle_timeout = 50ms;
  s.housekeeping_interval = 10ms;
  auto pool = make_pool(dir.file("p.db"), s);
  {
    std::vector<vantu::db_utils::PooledConnection> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::move(*pool->get()));
    EXPECT_GE(pool->open_connections(), 4U);
  }
  // Idle ones above the idle minimum go; one stays.
  EXPECT_TRUE(eventually([&] { return pool->idle_connections() == 1; }));
  EXPECT_EQ(pool->open_connections(), 1U);

  // A connection past its life is replaced by a fresh one: its temporary table is gone.
  s.max_lifetime = 100ms;
  auto short_lived = make_pool(dir.file("q.db"), s);
  {
    auto c = short_lived->get();
    ASSERT_TRUE((*c)->execute_batch("CREATE TEMP TABLE marker(x)"));
  }
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(eventually([&] {
    auto c = short_lived->get();
    return c && !(*c)->execute_batch("SELECT * FROM temp.marker");
  }));
}

TEST(ConnectionPool, DroppingThePoolEndsItsThreads) {
  TempDir dir = TempDir::must_create();
  const auto before = thread_count();
  auto pool = make_pool(dir.file("p.db"), store_settings());
  EXPECT_EQ(thread_count(), before + 3);
  auto lent = pool->get();
  ASSERT_TRUE(lent);
  pool.reset();
  EXPECT_EQ(thread_count_once_settled(before), before);
  // The connection still lent out stays usable and is closed when it comes back.
  EXPECT_TRUE((*lent)->execute_batch("SELECT 1"));
}

TEST(ConnectionPool, StoreOperationFailsWhenEveryConnectionIsBusy) {
  TempDir dir = TempDir::must_create();
  auto store = vantu::review_list::LocalReviewList::new_from_disk(dir.file("review_list.db"),
                                                                  fast_settings());
  ASSERT_TRUE(store);
  // Each of the five is taken for sure: on a loaded machine opening one may outlast the short
  // timeout, and a missing one would leave the store a connection to succeed with.
  std::vector<vantu::db_utils::PooledConnection> held;
  for (int tries = 0; held.size() < 5 && tries < 50; ++tries) {
    if (auto c = (*store)->pool().get()) held.push_back(std::move(*c));
  }
  ASSERT_EQ(held.size(), 5u);
  auto entries = (*store)->get_review_list_entries();
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().kind(), vantu::error::ReviewListErrorKind::GetEntries);
  EXPECT_EQ(entries.error().display(),
            "cannot retrieve the entries from the review list: timed out waiting for a "
            "database connection");
}

// ---- Statements -----------------------------------------------------------------------------

TEST(Statement, ColumnTypeRules) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), store_settings());
  auto c = pool->get();
  ASSERT_TRUE(
      (*c)->execute_batch("CREATE TABLE v(x); INSERT INTO v VALUES (2.5), (3), ('a'), "
                          "(NULL), (x'01');"));
  enum Reader { F32, I64, Text };
  struct Case {
    int row;  // 1-based rowid
    Reader reader;
    bool ok;
  };
  const Case cases[] = {
      {1, F32, true},   {2, F32, true},  {3, F32, false},  {4, F32, false}, {5, F32, false},
      {1, I64, false},  {2, I64, true},  {3, I64, false},  {4, I64, false}, {1, Text, false},
      {2, Text, false}, {3, Text, true}, {4, Text, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "row " << k.row << " reader " << k.reader);
    auto stmt = (*c)->prepare_cached("SELECT x FROM v WHERE rowid = ?1");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind_int64(1, k.row));
    ASSERT_TRUE(*stmt->step());
    bool ok = k.reader == F32   ? stmt->column_f32(0).has_value()
              : k.reader == I64 ? stmt->column_i64(0).has_value()
                                : stmt->column_text(0).has_value();
    EXPECT_EQ(ok, k.ok);
  }
  auto stmt = (*c)->prepare("SELECT x FROM v WHERE rowid = 2");
  ASSERT_TRUE(stmt && *stmt->step());
  EXPECT_EQ(*stmt->column_f32(0), 3.0F);
  auto null = (*c)->prepare("SELECT x FROM v WHERE rowid = 4");
  ASSERT_TRUE(null && *null->step());
  EXPECT_THAT(null->column_f32(0).error().display(), HasSubstr("invalid column type NULL"));
}

// The cache keeps one statement per text: a use while another of the same text is running
// gets a statement of its own, and only one stays prepared once both are back.
TEST(Statement, TheCacheLendsOneStatementPerTextAndKeepsOne) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), store_settings());
  auto c = pool->get();
  ASSERT_TRUE((*c)->execute_batch("CREATE TABLE w(x); INSERT INTO w VALUES (1), (2), (3);"));
  auto prepared = [&] {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt((*c)->handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt((*c)->handle(), s)) {
      ++n;
    }
    return n;
  };
  const char* sql = "SELECT x FROM w WHERE x >= ?1 ORDER BY x";
  {
    auto outer = (*c)->prepare_cached(sql);
    ASSERT_TRUE(outer && outer->bind_int64(1, 2));
    ASSERT_TRUE(*outer->step());
    {
      auto inner = (*c)->prepare_cached(sql);  // the outer one is still running
      ASSERT_TRUE(inner && inner->bind_int64(1, 3));
      ASSERT_TRUE(*inner->step());
      EXPECT_EQ(*inner->column_i64(0), 3);
      EXPECT_EQ(prepared(), 2);
    }
    EXPECT_EQ(*outer->column_i64(0), 2);  // untouched by the inner run
    ASSERT_TRUE(*outer->step());
    EXPECT_EQ(*outer->column_i64(0), 3);
  }
  EXPECT_EQ(prepared(), 1);
  for (int round = 0; round < 3; ++round) {
    auto again = (*c)->prepare_cached(sql);
    ASSERT_TRUE(again);
    // Back from the cache reset, with its parameters cleared: NULL matches no row.
    EXPECT_FALSE(*again->step());
    EXPECT_EQ(prepared(), 1);
  }
}

TEST(Statement, FailuresAreErrorsNotCrashes) {
  TempDir dir = TempDir::must_create();
  auto pool = make_pool(dir.file("p.db"), store_settings());
  auto c = pool->get();
  EXPECT_THAT((*c)->prepare("SELEC nonsense").error().display(), HasSubstr("syntax error"));
  EXPECT_FALSE((*c)->prepare(""));
  EXPECT_THAT((*c)->execute_batch("SELECT * FROM nowhere").error().display(),
              HasSubstr("no such table"));
  auto stmt = (*c)->prepare("SELECT ?1");
  ASSERT_TRUE(stmt);
  EXPECT_FALSE(stmt->bind_int64(2, 1));  // out of range
}

}  // namespace

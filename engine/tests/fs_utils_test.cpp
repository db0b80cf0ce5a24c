#include "vantu/fs_utils.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "vantu/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class FsUtils : public testing::Test {
 protected:
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  vantu::TempDir temp_ = vantu::TempDir::must_create();
  const fs::path& dir_ = temp_.path();
};

TEST_F(FsUtils, AtomicWriteCreatesAndReplaces) {
  const fs::path file = dir_ / "user_preferences.json";
  ASSERT_TRUE(vantu::fs_utils::write_file_atomic(file, "first"));
  ASSERT_TRUE(vantu::fs_utils::write_file_atomic(file, "second, longer"));
  auto text = vantu::fs_utils::read_text_file(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "second, longer");
  EXPECT_EQ(entries(), 1U);  // no temporary file left behind
}

TEST_F(FsUtils, FailedWritesLeaveNothingBehind) {
  auto r = vantu::fs_utils::write_file_atomic(dir_ / "missing" / "f.json", "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display().find("missing"), std::string::npos);
  // The target is a folder: the rename fails and the temporary file is removed.
  fs::create_directory(dir_ / "taken");
  fs::create_directory(dir_ / "taken" / "inner");
  EXPECT_FALSE(vantu::fs_utils::write_file_atomic(dir_ / "taken", "x"));
  EXPECT_EQ(entries(), 1U);
}

// Writers of one file share its one temporary file; they take turns, so every content that
// lands is whole and nothing is left behind.
TEST_F(FsUtils, WritersOfOneFileTakeTurns) {
  const fs::path file = dir_ / "shared.json";
  const std::string contents[2] = {std::string(300000, 'a'), std::string(200000, 'b')};
  std::atomic<bool> torn = false;
  auto writer = [&](int i) {
    for (int n = 0; n < 40; ++n) {
      if (!vantu::fs_utils::write_file_atomic(file, contents[i])) torn = true;
      auto text = vantu::fs_utils::read_text_file(file);
      if (!text || (*text != contents[0] && *text != contents[1])) torn = true;
    }
  };
  std::thread first(writer, 0);
  std::thread second(writer, 1);
  first.join();
  second.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(entries(), 1U);
}

TEST_F(FsUtils, ReadTextFileChecksUtf8) {
  { std::ofstream(dir_ / "bad.json", std::ios::binary) << "{\"a\":\"\xFF\"}"; }
  EXPECT_FALSE(vantu::fs_utils::read_text_file(dir_ / "bad.json"));
  EXPECT_FALSE(vantu::fs_utils::read_text_file(dir_ / "absent.json"));
  { std::ofstream(dir_ / "empty.json", std::ios::binary); }
  auto empty = vantu::fs_utils::read_text_file(dir_ / "empty.json");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

// A folder, a named pipe without a writer or a device where a file belongs is refused at once,
// by name, and left as it was. A pipe is released if the read ever waits on it, so a fault
// fails the test instead of hanging it.
TEST_F(FsUtils, ReadTextFileRefusesWhatIsNoRegularFile) {
  fs::create_directory(dir_ / "folder.json");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir_ / "device.json");
  { std::ofstream(dir_ / "real.json", std::ios::binary) << "{}"; }
  fs::create_symlink(dir_ / "real.json", dir_ / "link.json");
  struct Case {
    const char* name;
    const char* kind;  // null: read as a file
  };
  const Case cases[] = {{"folder.json", "a folder"},
                        {"pipe.json", "a named pipe"},
                        {"device.json", "a device"},
                        {"link.json", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    auto reading =
        std::async(std::launch::async, [&] { return vantu::fs_utils::read_text_file(file); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the read waited";
    }
    auto text = reading.get();
    if (c.kind == nullptr) {
      ASSERT_TRUE(text) << text.error().display();
      EXPECT_EQ(*text, "{}");
      continue;
    }
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().display(),
              "cannot read " + file.string() + ": it is " + c.kind + ", not a regular file");
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.json"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.json"));
}

}  // namespace

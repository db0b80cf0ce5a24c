// The settings file: its reading rules, its written form, and saves that fail midway.
#include "ludora/settings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "vantu/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ludora::settings::Settings;

// Fixture giving each test a fresh temporary library folder with an empty `.vantu` subfolder, plus
// helpers that write, read and list that subfolder's contents.
class SettingsFile : public testing::Test {
 protected:
  // A failed ASSERT in SetUp stops the test before its body runs, so the body only reaches dir_
  // when it holds a folder.
  void SetUp() override {
    auto dir = vantu::TempDir::create();
    ASSERT_TRUE(dir);
    // Emplaced only after creation succeeds, so dir_ stays empty when create fails; library()
    // dereferences it and so is only usable after a successful SetUp.
    dir_.emplace(std::move(*dir));
    // Only the folder is made, never the settings file, so each test starts with no settings file;
    // SaveWithoutConfigFolderFails removes the folder again.
    fs::create_directory(library() / ".vantu");
  }
  const fs::path& library() const { return dir_->path(); }
  // The one path every load and save here is expected to read or replace:
  // <library>/.vantu/ludora_settings.json.
  fs::path file() const { return library() / ".vantu" / "ludora_settings.json"; }
  // Binary mode writes the bytes exactly as given, so the "\r\n" and leading bytes in the cases
  // reach the loader unchanged; the temporary stream truncates any earlier content and is closed
  // at the end of the statement.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  // Reads the whole file as raw bytes; if the file is missing the stream fails at once and the
  // result is an empty string.
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The tests compare this with a one-name list, so any temporary or extra file left beside the
  // settings makes them fail.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(library() / ".vantu")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  std::optional<vantu::TempDir> dir_;
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
  auto loaded = ludora::settings::load_settings(library());
  // On failure the loader's error text is printed with the assertion.
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(*loaded, Settings{});
  // Nor does a folder without `.vantu` fail.
  auto elsewhere = ludora::settings::load_settings(library() / "absent");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(*elsewhere, Settings{});
}

// Each accepted text is written, loaded and compared with its expected settings; each rejected
// text must fail with an error containing a given fragment and must leave the file byte for byte
// as written.
TEST_F(SettingsFile, ReadingRules) {
  struct Case {
    std::string text;
    Settings expected;
  };
  // Unknown members of any type are skipped, members come in any order, omitted ones keep their
  // defaults and whitespace (CR LF included) may surround every token; "other":"true" is fine only
  // because the member is unknown, as a string under a known name is rejected below.
  const std::vector<Case> accepted = {
      {"{}", {}},
      {R"({"show_score_labels":true})", {.show_score_labels = true}},
      {R"({"show_score_labels":true,"use_dyslexia_font":false,"use_larger_font":true})",
       {.use_larger_font = true, .show_score_labels = true}},
      {R"({"theme":{"dark":[1,{"x":null}]},"use_dyslexia_font":true,"other":"true"})",
       {.use_dyslexia_font = true}},
      {" \n\t{ \"use_larger_font\" : true }\r\n  \n", {.use_larger_font = true}},
      // A deep value in a skipped member is skipped with it.
      {R"({"deep":)" + std::string(300, '[') + std::string(300, ']') +
           R"(,"use_larger_font":true})",
       {.use_larger_font = true}},
  };
  // Each iteration overwrites the file, so the cases cannot affect one another.
  for (const Case& c : accepted) {
    write(c.text);
    auto loaded = ludora::settings::load_settings(library());
    ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().display();
    EXPECT_EQ(*loaded, c.expected) << c.text;
  }

  struct Bad {
    std::string text;
    std::string in_message;  // a part of the error's text, empty when any error serves
  };
  // Rejected: a known member given twice, whether the values match or not; a known member that is
  // a string, number or null; anything after the closing brace; blank text; a top level that is
  // not an object; a misspelled literal; and bytes before the opening brace.
  const std::vector<Bad> rejected = {
      {R"({"use_larger_font":true,"use_larger_font":true})",
       "duplicate member \"use_larger_font\""},
      {R"({"show_score_labels":false,"show_score_labels":true})", "show_score_labels"},
      {R"({"use_larger_font":"true"})", "use_larger_font"},
      {R"({"use_larger_font":1})", "use_larger_font"},
      {R"({"use_larger_font":null})", "use_larger_font"},
      {R"({"use_larger_font":true} {})", ""},
      {R"({"use_larger_font":true}x)", ""},
      {"", ""},
      {"   \n", ""},
      {R"("settings")", ""},
      {"3", ""},
      {"true", ""},
      {"null", ""},
      {"[true,false,true]", ""},
      {R"({"use_larger_font":tru})", ""},
      {"\xEF\xBB\xBF{}", ""},
  };
  for (const Bad& b : rejected) {
    write(b.text);
    auto loaded = ludora::settings::load_settings(library());
    ASSERT_FALSE(loaded) << b.text;
    // An empty in_message is found at position 0 of any text, so those cases only check that the
    // load failed.
    EXPECT_NE(loaded.error().display_alternate().find(b.in_message), std::string::npos)
        << b.text << ": " << loaded.error().display_alternate();
    EXPECT_EQ(read(), b.text) << "a failed load leaves the file as it was";
  }
}

// A folder or a named pipe where the file belongs fails the load at once with an error that
// names the file, and stays as it was. A pipe the load waits on is released after a while, so
// that a fault fails the test instead of hanging it.
TEST_F(SettingsFile, WhatIsNoFileFailsAtOnce) {
  // what is both the trace label and the word spliced into the expected error; make creates the
  // object at the settings path; still_there checks the load did not change or replace it.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> still_there;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(file());
    // Taken before launching the load so the one-second bound below covers all of it.
    const auto started = std::chrono::steady_clock::now();
    // The load runs on its own thread because opening a named pipe for reading blocks until a
    // writer opens it, and the test thread must stay free to release it.
    auto loading =
        std::async(std::launch::async, [&] { return ludora::settings::load_settings(library()); });
    // Opening the pipe for writing with O_NONBLOCK succeeds only while a reader is waiting, and
    // lets that reader's open return, so get() below can finish instead of hanging.
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int writer = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the load waited";
    }
    // Blocks until the load returns; a future from std::async would also block in its destructor,
    // so without the release above the test would hang either way.
    auto loaded = loading.get();
    // Far under the 10 s wait, so a load that blocked and was released still fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_FALSE(loaded);
    // For the folder case the expected text is "cannot read <path>: it is a folder, not a regular
    // file".
    EXPECT_EQ(loaded.error().display(),
              "cannot read " + file().string() + ": it is " + c.what + ", not a regular file");
    EXPECT_TRUE(c.still_there(file()));
    // The load created no temporary or backup file beside the object it refused.
    EXPECT_EQ(entries(), std::vector<std::string>{"ludora_settings.json"});
    // fs::remove deletes the empty folder or the pipe, so the next case starts with nothing at the
    // path.
    fs::remove(file());
  }
}

// The written form is exact: no whitespace, the fixed member order use_larger_font,
// use_dyslexia_font, show_score_labels, and every member written even when false.
TEST_F(SettingsFile, WritesTheCompactFormByteForByte) {
  ASSERT_TRUE(ludora::settings::save_settings(Settings{}, library()));
  EXPECT_EQ(read(),
            R"({"use_larger_font":false,"use_dyslexia_font":false,"show_score_labels":false})");
  ASSERT_TRUE(ludora::settings::save_settings(
      {.use_larger_font = true, .use_dyslexia_font = true, .show_score_labels = true}, library()));
  EXPECT_EQ(read(),
            R"({"use_larger_font":true,"use_dyslexia_font":true,"show_score_labels":true})");
  // A save replaces the whole file: nothing of the earlier all-true text is left.
  ASSERT_TRUE(ludora::settings::save_settings({.use_dyslexia_font = true}, library()));
  EXPECT_EQ(read(),
            R"({"use_larger_font":false,"use_dyslexia_font":true,"show_score_labels":false})");
  auto loaded = ludora::settings::load_settings(library());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, Settings{.use_dyslexia_font = true});
  EXPECT_EQ(entries(), std::vector<std::string>{"ludora_settings.json"});
}

// fs::remove deletes the empty `.vantu` from SetUp; save must fail rather than create the folder.
TEST_F(SettingsFile, SaveWithoutConfigFolderFails) {
  fs::remove(library() / ".vantu");
  EXPECT_FALSE(ludora::settings::save_settings(Settings{}, library()));
}

TEST_F(SettingsFile, InterruptedSaveKeepsTheOldFile) {
  const Settings old{.show_score_labels = true};
  ASSERT_TRUE(ludora::settings::save_settings(old, library()));
  const std::string before = read();

  // Writes at most 10 bytes at a time and fails once 20 are written, as a full disk would.
  std::size_t written = 0;
  // Stands in for ::write with its contract: bytes written, or -1 with errno set. Capping each
  // call at 10 bytes forces save to loop over short writes; after two 10-byte calls reach 20,
  // every call fails with ENOSPC, well before the form of about 79 bytes is complete.
  auto failing = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    if (written >= 20) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = ::write(fd, data, std::min<std::size_t>(size, 10));
    if (n > 0) written += static_cast<std::size_t>(n);
    return n;
  };
  auto saved =
      ludora::settings::save_settings(Settings{.use_larger_font = true}, library(), failing);
  ASSERT_FALSE(saved);
  // Exactly 20 shows save went on after the first short write; the failing calls write nothing, so
  // the count stops there.
  EXPECT_EQ(written, 20U);
  // The text of errno's description must reach the error message.
  EXPECT_NE(saved.error().display().find("No space left"), std::string::npos)
      << saved.error().display();

  // The 20 partial bytes never reached the settings file: it is unchanged byte for byte and still
  // loads as old.
  EXPECT_EQ(read(), before);
  auto loaded = ludora::settings::load_settings(library());
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(*loaded, old);
  EXPECT_EQ(entries(), std::vector<std::string>{"ludora_settings.json"});
}

TEST_F(SettingsFile, TornTemporaryFileFromACrashIsReused) {
  ASSERT_TRUE(ludora::settings::save_settings(Settings{}, library()));
  // What a crash in the middle of a save leaves beside the settings.
  std::ofstream(library() / ".vantu" / "ludora_settings.json.tmp", std::ios::binary)
      << R"({"use_larger_font":tr)" << std::string(200, ' ');
  // The load reads only the settings file and ignores the torn temporary beside it.
  auto loaded = ludora::settings::load_settings(library());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, Settings{});

  ASSERT_TRUE(ludora::settings::save_settings(Settings{.use_larger_font = true}, library()));
  // Byte-exact, so if the save had written into the longer torn file without truncating it, its
  // leftover trailing spaces, still valid JSON whitespace, would show here.
  EXPECT_EQ(read(),
            R"({"use_larger_font":true,"use_dyslexia_font":false,"show_score_labels":false})");
  // The temporary name is gone after a successful save.
  EXPECT_EQ(entries(), std::vector<std::string>{"ludora_settings.json"});
}

TEST(ParseSettings, ReadsWhatFormatWrites) {
  // All 8 combinations: bit 0 sets use_larger_font, bit 1 use_dyslexia_font, bit 2
  // show_score_labels; bits = 5 sets the first and the last.
  for (int bits = 0; bits < 8; ++bits) {
    const Settings s{.use_larger_font = (bits & 1) != 0,
                     .use_dyslexia_font = (bits & 2) != 0,
                     .show_score_labels = (bits & 4) != 0};
    // In memory only: format then parse must give back the same settings.
    auto parsed = ludora::settings::parse_settings(ludora::settings::format_settings(s));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, s);
  }
}

}  // namespace

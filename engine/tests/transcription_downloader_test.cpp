/*
 * Tests LocalTranscriptionDownloader by putting a shell script named yt-dlp first on PATH. The
 * script logs every run's arguments, and runs() splits the log back into one argument list per
 * run. Each download call first runs the tool with --version. When a download is due, it then runs
 * the tool with the link after "--" and an --output file inside a temporary folder, and the audio
 * ends at the download path under a folder named for the link's hex digest. The fixture owns a
 * temporary root, swaps PATH in SetUp and restores it in TearDown. It keeps a raw pointer to the
 * fake link store so tests can add links.
 */
#include "vantu/transcription_downloader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vantu/process.hpp"
#include "vantu/temp_dir.hpp"

namespace vantu::transcription_downloader {
namespace {

namespace fs = std::filesystem;
using data::course_generator::transcription::TranscriptionLink;
using data::course_generator::transcription::TranscriptionPreferences;

// Links by exercise name; an exercise not in the map has no link.
struct FakeLinks final : TranscriptionLinkStore {
  std::map<std::string, std::string> links;
  std::optional<TranscriptionLink> get_transcription_link(InternedString exercise) const override {
    auto it = links.find(std::string(exercise.str()));
    if (it == links.end()) return std::nullopt;
    return TranscriptionLink{it->second};
  }
};

// The whole file as bytes; a missing file reads as an empty string, which runs() relies on when
// nothing was logged.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Single quotes keep the temporary path as one word in the script's shell commands.
std::string sh_quote(const fs::path& p) { return "'" + p.string() + "'"; }

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "downloads");
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    // The stub folder comes first so its yt-dlp wins; /usr/bin and /bin stay so the script's own
    // commands, such as cat, are found.
    setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    // Owned by store_ after the next statement; the raw pointer stays for tests that add links, as
    // the real-tool test does.
    links_ = new FakeLinks();
    // ex1 and ex2 share one link with a space and a query, the dash exercise's link begins with a
    // dash, and abc gives a known digest path.
    links_->links = {{"ex1", "https://example.org/a b?x=1"},
                     {"ex2", "https://example.org/a b?x=1"},
                     {"dash", "-o/etc/evil"},
                     {"abc", "abc"}};
    store_ = Shared<TranscriptionLinkStore>(std::unique_ptr<TranscriptionLinkStore>(links_));
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // A stand-in for the tool: records every run's arguments, one per line, each run ended by
  // "--end--"; writes "download <n>" to the --output path unless told not to.
  void write_stub(int version_status = 0, int download_status = 0, bool write_output = true,
                  const std::string& stderr_bytes = "") {
    // Standard error goes through a file so any bytes, even invalid text, reach the tool's stderr
    // without shell quoting.
    std::ofstream(root_ / "stderr.bin", std::ios::binary) << stderr_bytes;
    fs::path tool = root_ / "bin" / "yt-dlp";
    std::ofstream script(tool);
    script << "#!/bin/sh\n"
           << "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --end--; } >> "
           << sh_quote(log_path()) << "\n"
           << "if [ \"$1\" = --version ]; then exit " << version_status << "; fi\n"
           << "cat " << sh_quote(root_ / "stderr.bin") << " >&2\n"
           << "out=; prev=\n"
           << "for a in \"$@\"; do [ \"$prev\" = --output ] && out=$a; prev=$a; done\n"
           << "n=$(cat " << sh_quote(root_ / "count") << " 2>/dev/null || echo 0)\n"
           << "n=$((n+1)); echo $n > " << sh_quote(root_ / "count") << "\n"
           << (write_output ? "printf 'download %s' \"$n\" > \"$out\"\n" : "") << "exit "
           << download_status << "\n";
    script.close();
    // Sets the mode to read, write and execute for the owner only, so the script can run.
    fs::permissions(tool, fs::perms::owner_all);
  }

  std::vector<std::vector<std::string>> runs() const {
    // Starts with one open list; each --end-- closes it and opens the next, so the last list is
    // always empty and is dropped. A log of "--version", "--end--" gives one run; an empty log
    // gives none.
    std::vector<std::vector<std::string>> out(1);
    std::istringstream in(read_file(log_path()));
    for (std::string line; std::getline(in, line);) {
      if (line == "--end--") {
        out.emplace_back();
      } else {
        out.back().push_back(line);
      }
    }
    out.pop_back();
    return out;
  }

  fs::path log_path() const { return root_ / "runs.log"; }
  fs::path downloads() const { return root_ / "downloads"; }

  LocalTranscriptionDownloader make(std::optional<std::string> download_path,
                                    std::optional<std::string> alias = std::nullopt) {
    TranscriptionPreferences prefs;
    prefs.download_path = std::move(download_path);
    prefs.download_path_alias = std::move(alias);
    // prefs carries only the two paths; other preferences keep their defaults.
    return LocalTranscriptionDownloader(prefs, store_);
  }
  LocalTranscriptionDownloader make() { return make(downloads().string()); }

  // Compared as text so a failing check prints the error itself.
  static std::string error_text(const Result<void, error::TranscriptionDownloaderError>& r) {
    return r ? std::string("success") : r.error().display();
  }

  vantu::TempDir temp_ = vantu::TempDir::must_create();
  // A reference into temp_, declared after it so temp_ is built first.
  const fs::path& root_ = temp_.path();
  std::string old_path_;
  FakeLinks* links_ = nullptr;
  Shared<TranscriptionLinkStore> store_;
};

// The argument list of the tool check that comes before each download.
const std::vector<std::string> kVersion = {"--version"};

TEST_F(DownloaderTest, RunsTheToolWithTheArgumentVectorAndKeepsTheAudio) {
  write_stub();
  auto downloader = make();
  InternedString ex1("ex1");
  EXPECT_FALSE(downloader.is_transcription_asset_downloaded(ex1));
  ASSERT_EQ(error_text(downloader.download_transcription_asset(ex1, false)), "success");

  auto all = runs();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], kVersion);
  ASSERT_EQ(all[1].size(), 8u);
  // Index 5 is the value after --output, the temporary file the tool writes.
  const fs::path temp_file = all[1][5];
  EXPECT_EQ(all[1], (std::vector<std::string>{
                        "--enable-file-urls", "--extract-audio", "--audio-format", "m4a",
                        "--output", temp_file.string(), "--", "https://example.org/a b?x=1"}));
  EXPECT_EQ(temp_file.filename(), "audio.m4a");
  EXPECT_FALSE(fs::exists(temp_file.parent_path())) << "the temporary directory is removed";

  auto target = downloader.transcription_download_path(ex1);
  ASSERT_TRUE(target.has_value());
  // The target holds the stub's output from its first counted download.
  EXPECT_EQ(read_file(*target), "download 1");
  EXPECT_TRUE(downloader.is_transcription_asset_downloaded(ex1));
}

TEST_F(DownloaderTest, ALinkThatLooksLikeAnOptionComesAfterTheEndOfOptions) {
  write_stub();
  auto downloader = make();
  ASSERT_EQ(error_text(downloader.download_transcription_asset(InternedString("dash"), false)),
            "success");
  auto all = runs();
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all[1].size(), 8u);
  // The link starts with a dash but follows "--", so it reads as a URL, not an option.
  EXPECT_EQ(all[1][6], "--");
  EXPECT_EQ(all[1][7], "-o/etc/evil");
}

TEST_F(DownloaderTest, FailuresBeforeTheDownload) {
  struct Case {
    const char* name;
    bool stub;
    int version_status;
    std::optional<std::string> download_path;
    const char* exercise;
    std::string message;
    std::size_t runs;
  };
  const std::string missing_dir = (root_ / "missing").string();
  // Each case clears the log and the stub first. Only the first case has no stub, and it makes no
  // run at all, even for an exercise with no link, so the tool check comes before the link lookup.
  // The others stop after the one check run, so the download path is checked after the tool.
  const std::vector<Case> cases = {
      {"no tool, even without a link", false, 0, downloads().string(), "nolink",
       "command \"yt-dlp\" cannot be found", 0},
      {"the tool fails its check", true, 2, downloads().string(), "ex1",
       "command \"yt-dlp\" failed", 1},
      {"download path not set", true, 0, std::nullopt, "ex1",
       "transcription download path is not set", 1},
      {"download path missing", true, 0, missing_dir, "ex1",
       "transcription download path does not exist", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_path());
    fs::remove(root_ / "bin" / "yt-dlp");
    if (c.stub) write_stub(c.version_status);
    // Only the stub folder: the real tool may be installed in /usr/bin.
    const std::string search = (root_ / "bin").string() + (c.stub ? ":/usr/bin:/bin" : "");
    setenv("PATH", search.c_str(), 1);
    auto downloader = make(c.download_path);
    InternedString exercise(c.exercise);
    auto result = downloader.download_transcription_asset(exercise, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), error::TranscriptionDownloaderErrorKind::DownloadAsset);
    EXPECT_EQ(result.error().unit(), exercise);
    EXPECT_EQ(result.error().cause().display(), c.message);
    // The full message is the unit's prefix followed by the cause.
    EXPECT_EQ(result.error().display(), "cannot download transcription asset for unit " +
                                            std::string(c.exercise) + ": " + c.message);
    EXPECT_EQ(runs().size(), c.runs);
  }
}

TEST_F(DownloaderTest, WithoutADownloadPathNothingIsThere) {
  write_stub();
  auto downloader = make(std::nullopt, (root_ / "alias").string());
  InternedString ex1("ex1");
  EXPECT_FALSE(downloader.is_transcription_asset_downloaded(ex1));
  EXPECT_FALSE(downloader.transcription_download_path(ex1).has_value());
  // The alias path is still computed from the alias base and the link when no download path is
  // set.
  EXPECT_TRUE(downloader.transcription_download_path_alias(ex1).has_value());
}

TEST_F(DownloaderTest, AnExerciseWithoutALinkHasNothingToDownload) {
  write_stub();
  auto downloader = make(downloads().string(), (root_ / "alias").string());
  InternedString none("nolink");
  // Success even with force: with no link there is nothing to fetch, only the tool check runs and
  // nothing is written.
  EXPECT_EQ(error_text(downloader.download_transcription_asset(none, true)), "success");
  EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{kVersion}));
  EXPECT_FALSE(downloader.is_transcription_asset_downloaded(none));
  EXPECT_FALSE(downloader.transcription_download_path(none).has_value());
  // No alias path either, though an alias base is set.
  EXPECT_FALSE(downloader.transcription_download_path_alias(none).has_value());
  EXPECT_TRUE(fs::is_empty(downloads()));
}

TEST_F(DownloaderTest, AFailingToolReportsItsStandardError) {
  // Invalid UTF-8: a stray byte, a lead byte with a wrong follower, a sequence cut short.
  write_stub(0, 1, true, "ERROR: no \xFF way \xE0\x80 out \xF0\x9F\x98");
  auto downloader = make();
  InternedString ex1("ex1");
  auto result = downloader.download_transcription_asset(ex1, false);
  ASSERT_FALSE(result.has_value());
  // The cause names the URL and carries the tool's standard error, with the invalid bytes shown as
  // replacement characters.
  EXPECT_EQ(result.error().cause().display(),
            "yt-dlp failed to download audio from URL https://example.org/a b?x=1: ERROR: no "
            "\uFFFD way \uFFFD\uFFFD out \uFFFD");
  EXPECT_FALSE(downloader.is_transcription_asset_downloaded(ex1));
  EXPECT_TRUE(fs::is_empty(downloads()));
  auto all = runs();
  ASSERT_EQ(all.size(), 2u);
  // The temporary folder is removed on failure too.
  EXPECT_FALSE(fs::exists(fs::path(all[1][5]).parent_path()));
}

TEST_F(DownloaderTest, AToolThatLeavesNoFileIsAFailure) {
  write_stub(0, 0, false);
  auto downloader = make();
  InternedString ex1("ex1");
  // A zero exit status is not enough: the output file must exist.
  EXPECT_FALSE(downloader.download_transcription_asset(ex1, false).has_value());
  EXPECT_FALSE(downloader.is_transcription_asset_downloaded(ex1));
}

TEST_F(DownloaderTest, ForceDownloadsAgainAndReplacesTheFile) {
  write_stub();
  auto downloader = make();
  InternedString ex1("ex1");
  ASSERT_TRUE(downloader.download_transcription_asset(ex1, false).has_value());
  // The second call without force finds the file and runs only the check.
  ASSERT_TRUE(downloader.download_transcription_asset(ex1, false).has_value());
  EXPECT_EQ(runs().size(), 3u) << "the second call runs the tool check only";
  EXPECT_EQ(runs()[2], kVersion);
  EXPECT_EQ(read_file(*downloader.transcription_download_path(ex1)), "download 1");

  // force reruns check and download; the counter is now 2, so the file's text becomes "download
  // 2".
  ASSERT_TRUE(downloader.download_transcription_asset(ex1, true).has_value());
  EXPECT_EQ(runs().size(), 5u);
  EXPECT_EQ(read_file(*downloader.transcription_download_path(ex1)), "download 2");
}

TEST_F(DownloaderTest, ExercisesSharingALinkShareTheFile) {
  write_stub();
  auto downloader = make();
  InternedString ex1("ex1"), ex2("ex2");
  ASSERT_TRUE(downloader.download_transcription_asset(ex1, false).has_value());
  // ex2 has the same link as ex1, so its file is the one just downloaded.
  EXPECT_TRUE(downloader.is_transcription_asset_downloaded(ex2));
  EXPECT_EQ(downloader.transcription_download_path(ex1),
            downloader.transcription_download_path(ex2));
  ASSERT_TRUE(downloader.download_transcription_asset(ex2, false).has_value());
  // Check and download for ex1, then only the check for ex2.
  EXPECT_EQ(runs().size(), 3u);
}

TEST_F(DownloaderTest, PathsAreTheDigestFolderUnderEachBase) {
  // No stub is needed: these paths are computed without running the tool.
  auto downloader = make("/data/audio", "/alias/audio");
  InternedString abc("abc");
  // The base, then the link's 40-character hex digest, then audio.m4a; for the link abc the digest
  // is the one sha1_test expects for "abc".
  EXPECT_EQ(downloader.transcription_download_path(abc),
            fs::path("/data/audio/a9993e364706816aba3e25717850c26c9cd0d89d/audio.m4a"));
  EXPECT_EQ(downloader.transcription_download_path_alias(abc),
            fs::path("/alias/audio/a9993e364706816aba3e25717850c26c9cd0d89d/audio.m4a"));
  // Without an alias base there is no alias path.
  EXPECT_FALSE(make("/data/audio").transcription_download_path_alias(abc).has_value());

  // An empty link, a very long one and a two-byte non-ASCII one each still give a 40-character
  // lowercase hex folder.
  for (const std::string& link :
       {std::string(), std::string(10'000, 'x'), std::string("\xC3\xA9")}) {
    auto path = audio_path("/d", link);
    ASSERT_TRUE(path.has_value());
    std::string folder = path->parent_path().filename().string();
    EXPECT_EQ(folder.size(), 40u);
    EXPECT_EQ(folder.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

// The real tool on a recording made here, reached through a local file URL.
TEST_F(DownloaderTest, RealToolExtractsAudioFromALocalRecording) {
  // The real PATH, so the real yt-dlp and espeak-ng are found.
  setenv("PATH", old_path_.c_str(), 1);
  fs::path wav = root_ / "recording.wav";
  auto spoken = process::run({.program = "espeak-ng", .args = {"-w", wav.string(), "read me"}});
  ASSERT_TRUE(spoken && spoken->status.success()) << "espeak-ng is needed (scripts/setup)";
  // A file URL, which the tool accepts because --enable-file-urls is among its arguments.
  links_->links["real"] = "file://" + wav.string();

  auto downloader = make();
  InternedString real("real");
  auto result = downloader.download_transcription_asset(real, false);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  auto target = downloader.transcription_download_path(real);
  ASSERT_TRUE(target.has_value());
  ASSERT_TRUE(downloader.is_transcription_asset_downloaded(real));
  std::string audio = read_file(*target);
  // An MP4 container: the first box is "ftyp".
  ASSERT_GT(audio.size(), 12u);
  EXPECT_EQ(audio.substr(4, 4), "ftyp");
}

}  // namespace
}  // namespace vantu::transcription_downloader

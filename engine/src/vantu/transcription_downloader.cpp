/*
 * Downloads a transcription exercise's audio with the yt-dlp command to base / SHA-1 of the link /
 * audio.m4a. The link is read from the shared link store under its lock on each lookup. A download
 * checks the tool, the base path, the link and any existing file. It then runs the tool into a
 * temporary directory and copies the result into place, so the target appears only after a
 * successful run.
 */
#include "vantu/transcription_downloader.hpp"

#include <functional>
#include <system_error>
#include <utility>

#include "vantu/process.hpp"
#include "vantu/sha1.hpp"
#include "vantu/temp_dir.hpp"
#include "vantu/utf8.hpp"

namespace vantu::transcription_downloader {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTool = "yt-dlp";
constexpr const char* kAudioFile = "audio.m4a";

ChainedError fs_error(const std::error_code& ec) { return ChainedError::msg(ec.message()); }

// Decodes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t from = 0;
  while (auto fault = utf8::first_fault_from(in, from)) {
    out.append(in.substr(from, fault->valid_up_to - from));
    out += "\xEF\xBF\xBD";
    from = fault->valid_up_to + fault->error_len.value_or(in.size() - fault->valid_up_to);
  }
  out.append(in.substr(from));
  return out;
}

}  // namespace

// A given link always maps to the same folder; only the digest failing yields an error.
Result<fs::path, ChainedError> audio_path(const fs::path& base, const std::string& link) {
  VANTU_LET(digest, sha1::hex_digest(link));
  return base / digest / kAudioFile;
}

LocalTranscriptionDownloader::LocalTranscriptionDownloader(
    data::course_generator::transcription::TranscriptionPreferences preferences,
    Shared<TranscriptionLinkStore> link_store)
    : preferences_(std::move(preferences)), link_store_(std::move(link_store)) {}

// The store is held shared just for this lookup. No link gives an empty optional.
std::optional<std::string> LocalTranscriptionDownloader::link_of(InternedString exercise) const {
  auto link = link_store_.read()->get_transcription_link(exercise);
  if (!link) return std::nullopt;
  return std::move(link->url);
}

// A missing base, a missing link or a digest failure all give an empty optional; the digest's
// error is dropped.
std::optional<fs::path> LocalTranscriptionDownloader::audio_path_under(
    const std::optional<std::string>& base, InternedString exercise) const {
  if (!base) return std::nullopt;
  auto link = link_of(exercise);
  if (!link) return std::nullopt;
  auto path = audio_path(*base, *link);
  if (!path) return std::nullopt;
  return std::move(*path);
}

// If existence cannot be checked, the asset counts as not downloaded.
bool LocalTranscriptionDownloader::is_transcription_asset_downloaded(
    InternedString exercise) const {
  auto path = audio_path_under(preferences_.download_path, exercise);
  if (!path) return false;
  std::error_code ec;
  return fs::exists(*path, ec);
}

std::optional<fs::path> LocalTranscriptionDownloader::transcription_download_path(
    InternedString exercise) const {
  return audio_path_under(preferences_.download_path, exercise);
}

// The same layout, under the alias base instead of the download path.
std::optional<fs::path> LocalTranscriptionDownloader::transcription_download_path_alias(
    InternedString exercise) const {
  return audio_path_under(preferences_.download_path_alias, exercise);
}

// Any failure is wrapped with the exercise that caused it.
Result<void, error::TranscriptionDownloaderError>
LocalTranscriptionDownloader::download_transcription_asset(InternedString exercise, bool force) {
  return download(exercise, force)
      .map_error(std::bind_front(&error::TranscriptionDownloaderError::DownloadAsset, exercise));
}

Result<void, ChainedError> LocalTranscriptionDownloader::download(InternedString exercise,
                                                                  bool force) {
  // The tool is checked on every call, before anything else.
  auto check = process::run({.program = kTool, .args = {"--version"}});
  if (!check) return fail("command \"yt-dlp\" cannot be found");
  if (!check->status.success()) return fail("command \"yt-dlp\" failed");

  // Without a configured base there is nowhere to put the file, so this fails before the link is
  // looked up.
  if (!preferences_.download_path) return fail("transcription download path is not set");
  const fs::path base = *preferences_.download_path;
  std::error_code ec;
  // A path that cannot even be examined counts as missing, as in the presence test.
  if (!fs::exists(base, ec) || ec) return fail("transcription download path does not exist");

  auto link = link_of(exercise);
  // An exercise with no link succeeds without downloading anything.
  if (!link) return {};

  VANTU_LET(target, audio_path(base, *link));
  // Without force, an existing file is kept. If existence cannot be checked, the download goes
  // ahead.
  if (!force && fs::exists(target, ec)) return {};

  // The temporary directory is removed on every return from here on, when temp is destroyed.
  VANTU_LET(temp, TempDir::create());
  const fs::path temp_file = temp.path() / kAudioFile;

  // "--" ends the options: a link that begins with "-" is never read as one.
  auto run = process::run({.program = kTool,
                           .args = {"--enable-file-urls", "--extract-audio", "--audio-format",
                                    "m4a", "--output", temp_file.string(), "--", *link},
                           .stderr_mode = process::Stream::Capture});
  // A tool that cannot be started reports the system's own error, as it stands.
  if (!run) return fail(run.error().messages().back());
  // The tool's stderr may not be valid UTF-8, so it is decoded lossily before going into the
  // message.
  if (!run->status.success()) {
    return fail("yt-dlp failed to download audio from URL " + *link + ": " +
                utf8_lossy(run->stderr_bytes));
  }

  // Creates the digest folder under the base, which a first download does not have yet.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return unexpected(fs_error(ec));
  // Overwriting lets a forced download replace the file already in place.
  fs::copy_file(temp_file, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return unexpected(fs_error(ec));
  return {};
}

}  // namespace vantu::transcription_downloader

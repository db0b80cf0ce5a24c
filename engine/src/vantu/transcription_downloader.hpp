// Downloads the audio of transcription exercises with the outside tool "yt-dlp" and keeps it
// as <download_path>/<SHA-1 of the link>/audio.m4a; exercises that share a link share the
// file. The downloader keeps no state beyond its preferences and link store: every call
// works from the file system as it finds it. Calls run on the caller's thread and wait for
// the child process; the link store's lock is held for the lookup only, never while the
// child runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vantu/data/preferences.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/shared.hpp"
#include "vantu/transcription_link_store.hpp"

namespace vantu::transcription_downloader {

class TranscriptionDownloader {
 public:
  virtual ~TranscriptionDownloader() = default;

  // True when the exercise's audio is present under the download path.
  virtual bool is_transcription_asset_downloaded(InternedString exercise) const = 0;
  // Downloads the exercise's audio; without force, audio already present is kept.
  virtual Result<void, error::TranscriptionDownloaderError> download_transcription_asset(
      InternedString exercise, bool force) = 0;
  // Where the exercise's audio is or would be kept; nothing on disk is looked at.
  virtual std::optional<std::filesystem::path> transcription_download_path(
      InternedString exercise) const = 0;
  // The same file under the alias folder.
  virtual std::optional<std::filesystem::path> transcription_download_path_alias(
      InternedString exercise) const = 0;
};

class LocalTranscriptionDownloader final : public TranscriptionDownloader {
 public:
  LocalTranscriptionDownloader(
      data::course_generator::transcription::TranscriptionPreferences preferences,
      Shared<TranscriptionLinkStore> link_store);

  bool is_transcription_asset_downloaded(InternedString exercise) const override;
  Result<void, error::TranscriptionDownloaderError> download_transcription_asset(
      InternedString exercise, bool force) override;
  std::optional<std::filesystem::path> transcription_download_path(
      InternedString exercise) const override;
  std::optional<std::filesystem::path> transcription_download_path_alias(
      InternedString exercise) const override;

 private:
  std::optional<std::string> link_of(InternedString exercise) const;
  // The exercise's audio file under `base`; none without a base, a link or its digest.
  std::optional<std::filesystem::path> audio_path_under(const std::optional<std::string>& base,
                                                        InternedString exercise) const;
  Result<void, ChainedError> download(InternedString exercise, bool force);

  data::course_generator::transcription::TranscriptionPreferences preferences_;
  Shared<TranscriptionLinkStore> link_store_;
};

// The file of a link under a base folder: <base>/<40 lowercase hex digits>/audio.m4a.
Result<std::filesystem::path, ChainedError> audio_path(const std::filesystem::path& base,
                                                       const std::string& link);

}  // namespace vantu::transcription_downloader

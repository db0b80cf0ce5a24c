// The engine's user preferences and the record of one managed course repository, with their
// JSON readers and pretty writers (two-space indentation for preferences, four for
// repository records). Plain values, not synchronised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantu/error.hpp"
#include "vantu/json.hpp"
#include "vantu/result.hpp"

namespace vantu::data::course_generator {

// An instrument of the transcription settings.
struct Instrument {
  std::string name;
  std::string id;
  bool operator==(const Instrument&) const = default;
};

}  // namespace vantu::data::course_generator

namespace vantu::data::course_generator::transcription {

// Settings of transcription courses and their audio downloads.
struct TranscriptionPreferences {
  std::vector<Instrument> instruments;
  std::optional<std::string> download_path;
  std::optional<std::string> download_path_alias;
  bool operator==(const TranscriptionPreferences&) const = default;
};

}  // namespace vantu::data::course_generator::transcription

namespace vantu::data {

struct SchedulerPreferences {
  // Exercises per batch; the scheduler options use 50 when absent.
  std::optional<std::uint64_t> batch_size;
  bool operator==(const SchedulerPreferences&) const = default;
};

// The default value has no settings and no ignored paths.
struct UserPreferences {
  std::optional<course_generator::transcription::TranscriptionPreferences> transcription;
  std::optional<SchedulerPreferences> scheduler;
  std::vector<std::string> ignored_paths;
  bool operator==(const UserPreferences&) const = default;
};

// One course repository that the engine cloned; `id` names its record file and clone folder.
struct RepositoryMetadata {
  std::string id;
  std::string url;
  bool operator==(const RepositoryMetadata&) const = default;
};

// Indentation units of the written files.
inline constexpr std::size_t kPreferencesIndent = 2;
inline constexpr std::size_t kRepositoryIndent = 4;

Result<UserPreferences, ChainedError> read_user_preferences(const json::Value& v);
Result<RepositoryMetadata, ChainedError> read_repository_metadata(const json::Value& v);
// From the whole text of a file.
Result<UserPreferences, ChainedError> parse_user_preferences(std::string_view text);
Result<RepositoryMetadata, ChainedError> parse_repository_metadata(std::string_view text);

json::Value to_json(const UserPreferences& prefs);
json::Value to_json(const RepositoryMetadata& repo);
// The whole text of the file, pretty-printed, without a final line feed.
std::string write_user_preferences(const UserPreferences& prefs);
std::string write_repository_metadata(const RepositoryMetadata& repo);

}  // namespace vantu::data

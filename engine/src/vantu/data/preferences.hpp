// Placeholder for the preference and repository records until their JSON module lands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantu::data {
namespace course_generator {
struct Instrument {
  std::string name;
  std::string id;
};
namespace transcription {
struct TranscriptionPreferences {
  std::vector<Instrument> instruments;
  std::optional<std::string> download_path;
  std::optional<std::string> download_path_alias;
};
}  // namespace transcription
}  // namespace course_generator

struct RepositoryMetadata {
  std::string id;
  std::string url;
};
}  // namespace vantu::data

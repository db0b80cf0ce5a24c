// Transcription course generation: tracks, their passages and the link to their audio.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantu/interned_string.hpp"

namespace vantu::data::course_generator::transcription {

// The address from which the transcription downloader fetches a track's audio.
struct TranscriptionLink {
  std::string url;
  bool operator==(const TranscriptionLink&) const = default;
};

// A track (the only kind of transcription asset).
struct TranscriptionAsset {
  std::string short_id;
  std::string track_name;
  std::optional<std::string> artist_name;
  std::optional<std::string> album_name;
  std::optional<std::string> duration;
  std::optional<TranscriptionLink> external_link;
  bool operator==(const TranscriptionAsset&) const = default;
};

struct TranscriptionPassages {
  TranscriptionAsset asset;
  // Passage number to its start and end.
  std::map<std::uint64_t, std::pair<std::string, std::string>> intervals;
  bool operator==(const TranscriptionPassages&) const = default;
};

struct TranscriptionConfig {
  std::vector<InternedString> inlined_dependencies;
  std::string improvisation_instructions;
  std::vector<TranscriptionPassages> passages;
  bool skip_advanced_lessons = false;
  bool skip_singing_lessons = false;
  bool operator==(const TranscriptionConfig&) const = default;
};

}  // namespace vantu::data::course_generator::transcription

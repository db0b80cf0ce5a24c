// Music-piece course generation settings. Nothing in the system interprets them; they are
// decoded, kept and copied with their course manifest.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace vantu::data::course_generator::music_piece {

// Where the music of a piece is found: a sound file or a score.
struct SoundFile {
  std::string path;
  bool operator==(const SoundFile&) const = default;
};
struct ScoreFile {
  std::string path;
  bool operator==(const ScoreFile&) const = default;
};
using MusicAsset = std::variant<SoundFile, ScoreFile>;

// A passage of a piece with its numbered sub-passages, to any depth.
struct MusicPassage {
  std::string start;
  std::string end;
  std::map<std::uint64_t, MusicPassage> sub_passages;
  bool operator==(const MusicPassage&) const = default;
};

struct MusicPieceConfig {
  MusicAsset music_asset;
  MusicPassage passages;
  bool operator==(const MusicPieceConfig&) const = default;
};

}  // namespace vantu::data::course_generator::music_piece

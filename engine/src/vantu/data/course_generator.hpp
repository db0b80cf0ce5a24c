// The settings with which a course's content was generated (course field 10).
#pragma once

#include <variant>

#include "vantu/data/course_generator/literacy.hpp"
#include "vantu/data/course_generator/music_piece.hpp"
#include "vantu/data/course_generator/transcription.hpp"

namespace vantu::data::course_generator {

struct SimpleGenerator {
  bool operator==(const SimpleGenerator&) const = default;
};

// Variant indices: 0 Simple, 1 Literacy, 2 MusicPiece, 3 Transcription.
using CourseGenerator = std::variant<SimpleGenerator, literacy::LiteracyConfig,
                                     music_piece::MusicPieceConfig,
                                     transcription::TranscriptionConfig>;

}  // namespace vantu::data::course_generator

// Where the transcription downloader finds an exercise's transcription link. The course
// library implements it; the downloader holds it as a shared handle and takes the lock
// shared for each lookup only, on whichever thread calls the downloader.
#pragma once

#include <optional>

#include "vantu/data/course_generator/transcription.hpp"
#include "vantu/interned_string.hpp"

namespace vantu::transcription_downloader {

class TranscriptionLinkStore {
 public:
  virtual ~TranscriptionLinkStore() = default;
  // A copy of the exercise's link, or nothing when the exercise is unknown or has none.
  virtual std::optional<data::course_generator::transcription::TranscriptionLink>
  get_transcription_link(InternedString exercise) const = 0;
};

}  // namespace vantu::transcription_downloader

// Synthetic course libraries shaped like the embedded one, for benchmarks: courses of
// lessons of literacy exercises with short path identifiers, example lists, instructions,
// metadata and dependencies, and a unit graph built with the graph's own operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantu/serialized_library.hpp"

namespace vantu::bench {

struct LibraryShape {
  std::size_t courses = 46;
  std::size_t lessons_per_course = 12;
  std::size_t exercises_per_lesson = 8;
  std::uint64_t seed = 1;
};

// The same shape and seed always give the same library. About 48 kB of encoded bytes per
// course with the default shape, so the default 46 courses encode to about 2.2 MB.
SerializedCourseLibrary make_library(const LibraryShape& shape = {});

}  // namespace vantu::bench

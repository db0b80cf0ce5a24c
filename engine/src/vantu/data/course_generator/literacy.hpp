// Literacy course generation: the lesson type of a literacy exercise.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace vantu::data::course_generator::literacy {

enum class LiteracyLessonType { Reading, Dictation };

// "Reading" or "Dictation", as the practice screen shows it.
constexpr std::string_view display(LiteracyLessonType t) {
  return t == LiteracyLessonType::Reading ? "Reading" : "Dictation";
}

// The settings a literacy course was generated with (decoded and kept only).
struct LiteracyConfig {
  bool generate_dictation = false;
  bool operator==(const LiteracyConfig&) const = default;
};

}  // namespace vantu::data::course_generator::literacy

template <>
struct fmt::formatter<vantu::data::course_generator::literacy::LiteracyLessonType>
    : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(vantu::data::course_generator::literacy::LiteracyLessonType t, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(display(t), ctx);
  }
};

// The engine's content records: unit types, assets and the three manifests.
//
// Manifests are created once, when the course library is decoded, and never change; the
// course library owns them and hands out copies. Fields are in declaration order, which is
// also their order in the binary form. Plain data, not synchronised.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "vantu/data/course_generator.hpp"
#include "vantu/interned_string.hpp"

namespace vantu::data {

enum class UnitType { Exercise, Lesson, Course };

// "Exercise", "Lesson" or "Course".
constexpr std::string_view unit_type_name(UnitType t) {
  switch (t) {
    case UnitType::Exercise: return "Exercise";
    case UnitType::Lesson: return "Lesson";
    case UnitType::Course: return "Course";
  }
  return "Unknown";
}

// Key to values, keys in byte order, values in stored order.
using Metadata = std::map<std::string, std::vector<std::string>>;

// Text assets. A MarkdownAsset names a file that the system never opens.
struct MarkdownAsset {
  std::string path;
  bool operator==(const MarkdownAsset&) const = default;
};
struct InlinedAsset {
  std::string content;
  bool operator==(const InlinedAsset&) const = default;
};
struct InlinedUniqueAsset {
  InternedString content;
  bool operator==(const InlinedUniqueAsset&) const = default;
};
// Variant indices: 0 MarkdownAsset, 1 InlinedAsset, 2 InlinedUniqueAsset.
using BasicAsset = std::variant<MarkdownAsset, InlinedAsset, InlinedUniqueAsset>;

struct FlashcardAsset {
  std::string front;
  std::optional<std::string> back;
  bool operator==(const FlashcardAsset&) const = default;
};

struct LiteracyAsset {
  course_generator::literacy::LiteracyLessonType lesson_type =
      course_generator::literacy::LiteracyLessonType::Reading;
  std::vector<std::string> examples;
  std::vector<std::string> second_examples;
  bool operator==(const LiteracyAsset&) const = default;
};

struct SoundSliceAsset {
  std::string link;
  std::optional<std::string> description;
  std::optional<std::string> backup;
  bool operator==(const SoundSliceAsset&) const = default;
};

struct TranscriptionLinkAsset {
  std::string text;
  std::optional<course_generator::transcription::TranscriptionLink> link;
  bool operator==(const TranscriptionLinkAsset&) const = default;
};

// Variant indices: 0 BasicAsset, 1 FlashcardAsset, 2 LiteracyAsset, 3 SoundSliceAsset,
// 4 TranscriptionLinkAsset.
using ExerciseAsset = std::variant<BasicAsset, FlashcardAsset, LiteracyAsset, SoundSliceAsset,
                                   TranscriptionLinkAsset>;

// Decoded and kept only; nothing interprets it.
enum class ExerciseType { Declarative, Procedural };

struct CourseManifest {
  InternedString id;
  std::string name;
  std::vector<InternedString> dependencies;
  std::vector<InternedString> superseded;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> aux_strings;
  std::optional<Metadata> metadata;
  std::optional<BasicAsset> extra_asset;
  std::optional<BasicAsset> instructions;
  std::optional<course_generator::CourseGenerator> generator;
  bool operator==(const CourseManifest&) const = default;
};

struct LessonManifest {
  InternedString id;
  std::vector<InternedString> dependencies;
  std::vector<InternedString> superseded;
  InternedString course_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<Metadata> metadata;
  std::optional<BasicAsset> extra_asset;
  std::optional<BasicAsset> instructions;
  bool operator==(const LessonManifest&) const = default;
};

struct ExerciseManifest {
  InternedString id;
  InternedString lesson_id;
  InternedString course_id;
  std::string name;
  std::optional<std::string> description;
  ExerciseType exercise_type = ExerciseType::Procedural;
  ExerciseAsset exercise_asset;
  bool operator==(const ExerciseManifest&) const = default;
};

}  // namespace vantu::data

template <>
struct fmt::formatter<vantu::data::UnitType> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(vantu::data::UnitType t, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(vantu::data::unit_type_name(t), ctx);
  }
};

// Filters that restrict a batch of exercises, saved filters and study sessions, with their
// JSON readers and the pure tests the scheduler makes with them.
//
// All types are plain values, immutable once read and copied freely; the operations hold no
// lock and may run on any thread. Saved filters and study sessions are only ever read.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/json.hpp"
#include "vantu/result.hpp"

namespace vantu::data::filter {

// How a combined filter joins its members.
enum class FilterOp { All, Any };

// Whether a key-value test asks for the value to be held or not.
enum class FilterType { Include, Exclude };

// A test on the metadata of courses and lessons.
struct KeyValueFilter {
  struct CourseFilter {
    std::string key;
    std::string value;
    FilterType filter_type = FilterType::Include;
    bool operator==(const CourseFilter&) const = default;
  };
  struct LessonFilter {
    std::string key;
    std::string value;
    FilterType filter_type = FilterType::Include;
    bool operator==(const LessonFilter&) const = default;
  };
  struct CombinedFilter {
    FilterOp op = FilterOp::All;
    std::vector<KeyValueFilter> filters;
    bool operator==(const CombinedFilter&) const;
  };

  std::variant<CourseFilter, LessonFilter, CombinedFilter> value;

  // The single key-value test on a metadata map (an absent map is passed as an empty one).
  static bool passes_filter(const Metadata& metadata, std::string_view key,
                            std::string_view value, FilterType filter_type);
  // True when a course with this metadata passes the filter at course level. A lesson
  // condition is never met here, and an `Any` holding anything but course members is false.
  bool apply_to_course(const std::optional<Metadata>& course_metadata) const;
  // True when a lesson passes, given its course's metadata and its own.
  bool apply_to_lesson(const std::optional<Metadata>& course_metadata,
                       const std::optional<Metadata>& lesson_metadata) const;

  bool operator==(const KeyValueFilter&) const = default;
};

// Which units a batch is drawn from.
struct UnitFilter {
  struct CourseFilter {
    std::vector<InternedString> course_ids;
    bool operator==(const CourseFilter&) const = default;
  };
  struct LessonFilter {
    std::vector<InternedString> lesson_ids;
    bool operator==(const LessonFilter&) const = default;
  };
  struct MetadataFilter {
    KeyValueFilter filter;
    bool operator==(const MetadataFilter&) const = default;
  };
  struct ReviewListFilter {
    bool operator==(const ReviewListFilter&) const = default;
  };
  struct Dependents {
    std::vector<InternedString> unit_ids;
    bool operator==(const Dependents&) const = default;
  };
  struct Dependencies {
    std::vector<InternedString> unit_ids;
    std::uint64_t depth = 0;
    bool operator==(const Dependencies&) const = default;
  };

  std::variant<CourseFilter, LessonFilter, MetadataFilter, ReviewListFilter, Dependents,
               Dependencies>
      value;
  bool operator==(const UnitFilter&) const = default;
};

// A unit filter kept under an identifier.
struct SavedFilter {
  std::string id;
  std::string description;
  UnitFilter filter;
  bool operator==(const SavedFilter&) const = default;
};

// One part of a study session; `duration` is in whole minutes.
struct SessionPart {
  struct UnitFilter {
    filter::UnitFilter filter;
    std::uint32_t duration = 0;
    bool operator==(const UnitFilter&) const = default;
  };
  // Resolved through the saved filter whose `id` is `filter_id`.
  struct SavedFilter {
    std::string filter_id;
    std::uint32_t duration = 0;
    bool operator==(const SavedFilter&) const = default;
  };
  struct NoFilter {
    std::uint32_t duration = 0;
    bool operator==(const NoFilter&) const = default;
  };

  std::variant<UnitFilter, SavedFilter, NoFilter> value;

  std::uint32_t duration() const;
  bool operator==(const SessionPart&) const = default;
};

// A timed plan of parts, run in order.
struct StudySession {
  std::string id;
  std::string description;
  std::vector<SessionPart> parts;
  bool operator==(const StudySession&) const = default;
};

// A study session that is running. Built by the caller when the session starts; never stored.
struct StudySessionData {
  using Time = std::chrono::system_clock::time_point;

  StudySession definition;
  Time start_time;

  // The part active at `now`: the first part whose running total of minutes exceeds the
  // elapsed whole minutes; the first part before the start, the last after the end, and
  // `NoFilter` of 0 minutes for a session without parts.
  SessionPart get_part(Time now) const;
  bool operator==(const StudySessionData&) const = default;
};

// Readers of the JSON form: from a parsed value, a whole text or an open stream.
Result<KeyValueFilter, ChainedError> read_key_value_filter(const json::Value& v);
Result<UnitFilter, ChainedError> read_unit_filter(const json::Value& v);
Result<SavedFilter, ChainedError> read_saved_filter(const json::Value& v);
Result<SessionPart, ChainedError> read_session_part(const json::Value& v);
Result<StudySession, ChainedError> read_study_session(const json::Value& v);

Result<SavedFilter, ChainedError> parse_saved_filter(std::string_view text);
Result<SavedFilter, ChainedError> parse_saved_filter(std::istream& in);
Result<StudySession, ChainedError> parse_study_session(std::string_view text);
Result<StudySession, ChainedError> parse_study_session(std::istream& in);

}  // namespace vantu::data::filter

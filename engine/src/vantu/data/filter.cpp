/*
 * Evaluates key-value metadata filters on courses and lessons, picks the active part of a study
 * session by elapsed minutes, and reads saved filters and study sessions from JSON. Reading runs
 * top-down: a parse function hands the text or stream to json::parse_with, json::read_variant
 * picks a variant by its name, and each per-variant reader opens a record with its field names and
 * reads them. Errors inside a variant's fields are nested under the variant's name by as_variant.
 * read_key_value_filter and read_combined call each other to read nested combined filters, and
 * read_unit_filter reaches read_key_value_filter through MetadataFilter.
 */
#include "vantu/data/filter.hpp"

#include <algorithm>
#include <array>
#include <istream>

namespace vantu::data::filter {

namespace {

// The key-value test of one single (course or lesson) filter on a map that may be absent.
template <class Single>
bool single_passes(const Single& f, const std::optional<Metadata>& metadata) {
  // Absent metadata is tested as a map with no keys, so an Include filter fails and an Exclude
  // filter passes. The static is initialised once.
  static const Metadata kEmpty;
  return KeyValueFilter::passes_filter(metadata ? *metadata : kEmpty, f.key, f.value,
                                       f.filter_type);
}

}  // namespace

bool KeyValueFilter::CombinedFilter::operator==(const CombinedFilter& other) const {
  return op == other.op && filters == other.filters;
}

// Example: with metadata {"level": ["1", "2"]}, key "level" and value "2", Include gives true and
// Exclude false; a missing key or value gives false for Include and true for Exclude. The key is
// copied into a std::string because find on this std::map takes that key type.
bool KeyValueFilter::passes_filter(const Metadata& metadata, std::string_view key,
                                   std::string_view value, FilterType filter_type) {
  bool held = false;
  if (auto it = metadata.find(std::string(key)); it != metadata.end()) {
    held = std::find(it->second.begin(), it->second.end(), value) != it->second.end();
  }
  return filter_type == FilterType::Include ? held : !held;
}

// Course filters test the course's metadata and lesson filters the lesson's; combined filters
// recurse. All over no members is true, and Any over no members is false.
bool KeyValueFilter::apply_to_lesson(const std::optional<Metadata>& course_metadata,
                                     const std::optional<Metadata>& lesson_metadata) const {
  if (const auto* c = std::get_if<CourseFilter>(&value)) return single_passes(*c, course_metadata);
  if (const auto* l = std::get_if<LessonFilter>(&value)) return single_passes(*l, lesson_metadata);
  const auto& combined = std::get<CombinedFilter>(value);
  auto member_passes = [&](const KeyValueFilter& f) {
    return f.apply_to_lesson(course_metadata, lesson_metadata);
  };
  if (combined.op == FilterOp::All) {
    return std::all_of(combined.filters.begin(), combined.filters.end(), member_passes);
  }
  return std::any_of(combined.filters.begin(), combined.filters.end(), member_passes);
}

// Decides a filter for a whole course from the course's metadata alone, so a bare LessonFilter
// gives false.
bool KeyValueFilter::apply_to_course(const std::optional<Metadata>& course_metadata) const {
  if (const auto* c = std::get_if<CourseFilter>(&value)) return single_passes(*c, course_metadata);
  if (std::holds_alternative<LessonFilter>(value)) return false;
  const auto& combined = std::get<CombinedFilter>(value);

  // Separates direct course conditions from every other member, whether a lesson filter or a
  // nested combined filter.
  std::vector<const CourseFilter*> course_members;
  std::vector<const KeyValueFilter*> other_members;
  for (const auto& f : combined.filters) {
    if (const auto* c = std::get_if<CourseFilter>(&f.value)) {
      course_members.push_back(c);
    } else {
      other_members.push_back(&f);
    }
  }
  auto course_passes = [&](const CourseFilter* c) { return single_passes(*c, course_metadata); };
  if (combined.op == FilterOp::Any) {
    // A lesson condition under Any cannot be decided for the whole course.
    if (!other_members.empty()) return false;
    return std::any_of(course_members.begin(), course_members.end(), course_passes);
  }
  // Under All, every course condition must pass and every other member must pass as a course.
  // Example: All[CourseFilter level=1 Include, LessonFilter x] is false, because the lesson
  // member's apply_to_course returns false.
  return std::all_of(course_members.begin(), course_members.end(), course_passes) &&
         std::all_of(other_members.begin(), other_members.end(),
                     [&](const KeyValueFilter* f) { return f->apply_to_course(course_metadata); });
}

// Every part alternative carries a duration in minutes, read the same way.
std::uint32_t SessionPart::duration() const {
  return std::visit([](const auto& part) { return part.duration; }, value);
}

// Example: parts of 10 and 20 minutes. At 9 min 59 s, minute 9 is below the running total 10, so
// the first part is returned. At exactly 10 min, 10 is not above 10, but 30 is, so the second is
// returned. From minute 30 on, the last part is returned. An empty session gives a NoFilter part
// of 0 minutes.
SessionPart StudySessionData::get_part(Time now) const {
  const auto& parts = definition.parts;
  if (parts.empty()) return SessionPart{SessionPart::NoFilter{0}};
  // Both casts truncate toward zero, so -59 s to 59 s are all minute 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_time).count();
  const auto minutes = seconds / 60;
  // Truncation makes -61 s minute -1, so a time before the start returns the first part.
  if (minutes < 0) return parts.front();
  // A 64-bit total cannot wrap, however long the parts.
  std::uint64_t total = 0;
  for (const auto& part : parts) {
    total += part.duration();
    if (total > static_cast<std::uint64_t>(minutes)) return part;
  }
  return parts.back();
}

// ---- Reading -------------------------------------------------------------------------------

namespace {

// The cast needs kVariants to list the names in FilterOp's enumerator order, since the position
// read becomes the enum value.
Result<FilterOp, ChainedError> read_filter_op(const json::Value& v) {
  static constexpr std::array<json::VariantDef, 2> kVariants{{{"All", false}, {"Any", false}}};
  VANTU_LET(which, json::read_variant(v, kVariants));
  return static_cast<FilterOp>(which.index);
}

// The same rule holds here: kVariants must follow FilterType's enumerator order.
Result<FilterType, ChainedError> read_filter_type(const json::Value& v) {
  static constexpr std::array<json::VariantDef, 2> kVariants{
      {{"Include", false}, {"Exclude", false}}};
  VANTU_LET(which, json::read_variant(v, kVariants));
  return static_cast<FilterType>(which.index);
}

// The identifier is interned from the JSON string.
Result<InternedString, ChainedError> read_unit_id(const json::Value& v) {
  VANTU_LET(s, json::read_string(v));
  return InternedString(s);
}

Result<std::vector<InternedString>, ChainedError> read_unit_ids(const json::Value& v) {
  return json::read_array(v, read_unit_id);
}

template <class Single>
Result<Single, ChainedError> read_single_kv(const json::Value& v) {
  // All three fields are required; the type parameter lets course and lesson filters share one
  // reader.
  VANTU_LET(rec, json::Record::open(v, {"key", "value", "filter_type"}));
  VANTU_LET(key, rec.required("key", json::read_string));
  VANTU_LET(value, rec.required("value", json::read_string));
  VANTU_LET(type, rec.required("filter_type", read_filter_type));
  return Single{std::move(key), std::move(value), type};
}

// Each member is read through read_key_value_filter, so combined filters may nest to any depth.
Result<KeyValueFilter::CombinedFilter, ChainedError> read_combined(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"op", "filters"}));
  VANTU_LET(op, rec.required("op", read_filter_op));
  VANTU_LET(filters, rec.required("filters", [](const json::Value& items) {
    return json::read_array(items, read_key_value_filter);
  }));
  return KeyValueFilter::CombinedFilter{op, std::move(filters)};
}

// The nested filter is read through read_unit_filter; the duration must fit a u32.
Result<SessionPart::UnitFilter, ChainedError> read_part_unit_filter(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"filter", "duration"}));
  VANTU_LET(f, rec.required("filter", read_unit_filter));
  VANTU_LET(d, rec.required("duration", json::read_u32));
  return SessionPart::UnitFilter{std::move(f), d};
}

Result<SessionPart::SavedFilter, ChainedError> read_part_saved_filter(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"filter_id", "duration"}));
  VANTU_LET(id, rec.required("filter_id", json::read_string));
  VANTU_LET(d, rec.required("duration", json::read_u32));
  return SessionPart::SavedFilter{std::move(id), d};
}

Result<SessionPart::NoFilter, ChainedError> read_part_no_filter(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"duration"}));
  VANTU_LET(d, rec.required("duration", json::read_u32));
  return SessionPart::NoFilter{d};
}

// A record of one list of unit identifiers, as the course, lesson and dependents filters are.
Result<std::vector<InternedString>, ChainedError> read_id_list_record(const json::Value& v,
                                                                      std::string_view field) {
  // The record's single field name differs per variant: course_ids, lesson_ids or unit_ids.
  VANTU_LET(rec, json::Record::open(v, {field}));
  return rec.required(field, read_unit_ids);
}

// Converts the alternative read for a variant into the enclosing variant type; an error is
// placed inside the variant's fields.
template <class Out, class In>
Result<Out, ChainedError> as_variant(std::string_view name, Result<In, ChainedError> r) {
  // The error is wrapped with the variant's name, so a failure inside the fields reports which
  // variant it was in.
  if (!r) return unexpected<ChainedError>(json::nested_error(name, std::move(r).error()));
  return Out{std::move(*r)};
}

// The fields of every unit filter variant but ReviewListFilter, which has none.
Result<UnitFilter, ChainedError> read_unit_filter_fields(std::size_t index,
                                                         const json::Value& fields) {
  // The indices follow kVariants in read_unit_filter. Index 3 (ReviewListFilter) returns there
  // before this call, and the default case reads Dependencies, whose depth is a u64.
  switch (index) {
    case 0: {
      VANTU_LET(ids, read_id_list_record(fields, "course_ids"));
      return UnitFilter{UnitFilter::CourseFilter{std::move(ids)}};
    }
    case 1: {
      VANTU_LET(ids, read_id_list_record(fields, "lesson_ids"));
      return UnitFilter{UnitFilter::LessonFilter{std::move(ids)}};
    }
    case 2: {
      VANTU_LET(rec, json::Record::open(fields, {"filter"}));
      VANTU_LET(f, rec.required("filter", read_key_value_filter));
      return UnitFilter{UnitFilter::MetadataFilter{std::move(f)}};
    }
    case 4: {
      VANTU_LET(ids, read_id_list_record(fields, "unit_ids"));
      return UnitFilter{UnitFilter::Dependents{std::move(ids)}};
    }
    default: {
      VANTU_LET(rec, json::Record::open(fields, {"unit_ids", "depth"}));
      VANTU_LET(unit_ids, rec.required("unit_ids", read_unit_ids));
      VANTU_LET(depth, rec.required("depth", json::read_u64));
      return UnitFilter{UnitFilter::Dependencies{std::move(unit_ids), depth}};
    }
  }
}

}  // namespace

// The position in kVariants selects the reader; CombinedFilter reaches back into this function for
// its members.
Result<KeyValueFilter, ChainedError> read_key_value_filter(const json::Value& v) {
  static constexpr std::array<json::VariantDef, 3> kVariants{
      {{"CourseFilter", true}, {"LessonFilter", true}, {"CombinedFilter", true}}};
  VANTU_LET(which, json::read_variant(v, kVariants));
  const json::Value& fields = *which.fields;
  const std::string_view name = kVariants[which.index].name;
  switch (which.index) {
    case 0:
      return as_variant<KeyValueFilter>(name, read_single_kv<KeyValueFilter::CourseFilter>(fields));
    case 1:
      return as_variant<KeyValueFilter>(name, read_single_kv<KeyValueFilter::LessonFilter>(fields));
    default:
      return as_variant<KeyValueFilter>(name, read_combined(fields));
  }
}

Result<UnitFilter, ChainedError> read_unit_filter(const json::Value& v) {
  static constexpr std::array<json::VariantDef, 6> kVariants{{{"CourseFilter", true},
                                                              {"LessonFilter", true},
                                                              {"MetadataFilter", true},
                                                              {"ReviewListFilter", false},
                                                              {"Dependents", true},
                                                              {"Dependencies", true}}};
  VANTU_LET(which, json::read_variant(v, kVariants));
  // ReviewListFilter has no fields to read, so it is built directly.
  if (which.index == 3) return UnitFilter{UnitFilter::ReviewListFilter{}};
  return as_variant<UnitFilter>(kVariants[which.index].name,
                                read_unit_filter_fields(which.index, *which.fields));
}

// The id, description and filter fields are all required.
Result<SavedFilter, ChainedError> read_saved_filter(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"id", "description", "filter"}));
  VANTU_LET(id, rec.required("id", json::read_string));
  VANTU_LET(description, rec.required("description", json::read_string));
  VANTU_LET(f, rec.required("filter", read_unit_filter));
  return SavedFilter{std::move(id), std::move(description), std::move(f)};
}

Result<SessionPart, ChainedError> read_session_part(const json::Value& v) {
  static constexpr std::array<json::VariantDef, 3> kVariants{
      {{"UnitFilter", true}, {"SavedFilter", true}, {"NoFilter", true}}};
  VANTU_LET(which, json::read_variant(v, kVariants));
  const json::Value& fields = *which.fields;
  const std::string_view name = kVariants[which.index].name;
  switch (which.index) {
    case 0:
      return as_variant<SessionPart>(name, read_part_unit_filter(fields));
    case 1:
      return as_variant<SessionPart>(name, read_part_saved_filter(fields));
    default:
      return as_variant<SessionPart>(name, read_part_no_filter(fields));
  }
}

Result<StudySession, ChainedError> read_study_session(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"id", "description", "parts"}));
  VANTU_LET(id, rec.required("id", json::read_string));
  // Only id is required. A missing description becomes empty text, and missing parts become an
  // empty list, which get_part answers with a NoFilter part of 0 minutes.
  VANTU_LET(description, rec.or_default("description", json::read_string, std::string()));
  VANTU_LET(parts,
            rec.or_default(
                "parts",
                [](const json::Value& items) { return json::read_array(items, read_session_part); },
                std::vector<SessionPart>()));
  return StudySession{std::move(id), std::move(description), std::move(parts)};
}

// Text and stream overloads share one reader per type.
Result<SavedFilter, ChainedError> parse_saved_filter(std::string_view text) {
  return json::parse_with(text, read_saved_filter);
}
Result<SavedFilter, ChainedError> parse_saved_filter(std::istream& in) {
  return json::parse_with(in, read_saved_filter);
}
Result<StudySession, ChainedError> parse_study_session(std::string_view text) {
  return json::parse_with(text, read_study_session);
}
Result<StudySession, ChainedError> parse_study_session(std::istream& in) {
  return json::parse_with(in, read_study_session);
}

}  // namespace vantu::data::filter

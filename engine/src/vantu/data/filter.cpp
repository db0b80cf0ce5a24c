#include "vantu/data/filter.hpp"

#include <algorithm>
#include <array>
#include <istream>

namespace vantu::data::filter {

namespace {

template <class T>
unexpected<ChainedError> pass_error(Result<T, ChainedError>& r) {
  return unexpected<ChainedError>(std::move(r).error());
}

// The key-value test of one single (course or lesson) filter on a map that may be absent.
template <class Single>
bool single_passes(const Single& f, const std::optional<Metadata>& metadata) {
  static const Metadata kEmpty;
  return KeyValueFilter::passes_filter(metadata ? *metadata : kEmpty, f.key, f.value,
                                       f.filter_type);
}

}  // namespace

bool KeyValueFilter::CombinedFilter::operator==(const CombinedFilter& other) const {
  return op == other.op && filters == other.filters;
}

bool KeyValueFilter::passes_filter(const Metadata& metadata, std::string_view key,
                                   std::string_view value, FilterType filter_type) {
  bool held = false;
  if (auto it = metadata.find(std::string(key)); it != metadata.end()) {
    held = std::find(it->second.begin(), it->second.end(), value) != it->second.end();
  }
  return filter_type == FilterType::Include ? held : !held;
}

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

bool KeyValueFilter::apply_to_course(const std::optional<Metadata>& course_metadata) const {
  if (const auto* c = std::get_if<CourseFilter>(&value)) return single_passes(*c, course_metadata);
  if (std::holds_alternative<LessonFilter>(value)) return false;
  const auto& combined = std::get<CombinedFilter>(value);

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
  return std::all_of(course_members.begin(), course_members.end(), course_passes) &&
         std::all_of(other_members.begin(), other_members.end(),
                     [&](const KeyValueFilter* f) { return f->apply_to_course(course_metadata); });
}

std::uint32_t SessionPart::duration() const {
  return std::visit([](const auto& part) { return part.duration; }, value);
}

SessionPart StudySessionData::get_part(Time now) const {
  const auto& parts = definition.parts;
  if (parts.empty()) return SessionPart{SessionPart::NoFilter{0}};
  // Both casts truncate toward zero, so -59 s to 59 s are all minute 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_time).count();
  const auto minutes = seconds / 60;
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

Result<FilterOp, ChainedError> read_filter_op(const json::Value& v) {
  static constexpr std::array<json::VariantSpec, 2> kSpecs{{{"All", false}, {"Any", false}}};
  auto r = json::read_variant(v, kSpecs);
  if (!r) return pass_error(r);
  return static_cast<FilterOp>(r->index);
}

Result<FilterType, ChainedError> read_filter_type(const json::Value& v) {
  static constexpr std::array<json::VariantSpec, 2> kSpecs{
      {{"Include", false}, {"Exclude", false}}};
  auto r = json::read_variant(v, kSpecs);
  if (!r) return pass_error(r);
  return static_cast<FilterType>(r->index);
}

Result<InternedString, ChainedError> read_unit_id(const json::Value& v) {
  auto s = json::read_string(v);
  if (!s) return pass_error(s);
  return InternedString(*s);
}

Result<std::vector<InternedString>, ChainedError> read_unit_ids(const json::Value& v) {
  return json::read_array(v, read_unit_id);
}

template <class Single>
Result<Single, ChainedError> read_single_kv(const json::Value& v) {
  auto rec = json::Record::open(v, {"key", "value", "filter_type"});
  if (!rec) return pass_error(rec);
  auto key = rec->required("key", json::read_string);
  if (!key) return pass_error(key);
  auto value = rec->required("value", json::read_string);
  if (!value) return pass_error(value);
  auto type = rec->required("filter_type", read_filter_type);
  if (!type) return pass_error(type);
  return Single{std::move(*key), std::move(*value), *type};
}

Result<KeyValueFilter::CombinedFilter, ChainedError> read_combined(const json::Value& v) {
  auto rec = json::Record::open(v, {"op", "filters"});
  if (!rec) return pass_error(rec);
  auto op = rec->required("op", read_filter_op);
  if (!op) return pass_error(op);
  auto filters = rec->required("filters", [](const json::Value& items) {
    return json::read_array(items, read_key_value_filter);
  });
  if (!filters) return pass_error(filters);
  return KeyValueFilter::CombinedFilter{*op, std::move(*filters)};
}

Result<SessionPart::UnitFilter, ChainedError> read_part_unit_filter(const json::Value& v) {
  auto rec = json::Record::open(v, {"filter", "duration"});
  if (!rec) return pass_error(rec);
  auto f = rec->required("filter", read_unit_filter);
  if (!f) return pass_error(f);
  auto d = rec->required("duration", json::read_u32);
  if (!d) return pass_error(d);
  return SessionPart::UnitFilter{std::move(*f), *d};
}

Result<SessionPart::SavedFilter, ChainedError> read_part_saved_filter(const json::Value& v) {
  auto rec = json::Record::open(v, {"filter_id", "duration"});
  if (!rec) return pass_error(rec);
  auto id = rec->required("filter_id", json::read_string);
  if (!id) return pass_error(id);
  auto d = rec->required("duration", json::read_u32);
  if (!d) return pass_error(d);
  return SessionPart::SavedFilter{std::move(*id), *d};
}

Result<SessionPart::NoFilter, ChainedError> read_part_no_filter(const json::Value& v) {
  auto rec = json::Record::open(v, {"duration"});
  if (!rec) return pass_error(rec);
  auto d = rec->required("duration", json::read_u32);
  if (!d) return pass_error(d);
  return SessionPart::NoFilter{*d};
}

// A record of one list of unit identifiers, as the course, lesson and dependents filters are.
Result<std::vector<InternedString>, ChainedError> read_id_list_record(const json::Value& v,
                                                                      std::string_view field) {
  auto rec = json::Record::open(v, {field});
  if (!rec) return pass_error(rec);
  return rec->required(field, read_unit_ids);
}

// An error met inside the fields of the variant `name`.
template <class R>
unexpected<ChainedError> in_variant(std::string_view name, R& r) {
  return unexpected<ChainedError>(json::nested_error(name, std::move(r).error()));
}

// Converts the alternative read for a variant into the enclosing variant type.
template <class Out, class In>
Result<Out, ChainedError> as_variant(std::string_view name, Result<In, ChainedError> r) {
  if (!r) return unexpected<ChainedError>(json::nested_error(name, std::move(r).error()));
  return Out{std::move(*r)};
}

}  // namespace

Result<KeyValueFilter, ChainedError> read_key_value_filter(const json::Value& v) {
  static constexpr std::array<json::VariantSpec, 3> kSpecs{
      {{"CourseFilter", true}, {"LessonFilter", true}, {"CombinedFilter", true}}};
  auto which = json::read_variant(v, kSpecs);
  if (!which) return pass_error(which);
  const json::Value& fields = *which->fields;
  const std::string_view name = kSpecs[which->index].name;
  switch (which->index) {
    case 0:
      return as_variant<KeyValueFilter>(name, read_single_kv<KeyValueFilter::CourseFilter>(fields));
    case 1:
      return as_variant<KeyValueFilter>(name, read_single_kv<KeyValueFilter::LessonFilter>(fields));
    default: return as_variant<KeyValueFilter>(name, read_combined(fields));
  }
}

Result<UnitFilter, ChainedError> read_unit_filter(const json::Value& v) {
  static constexpr std::array<json::VariantSpec, 6> kSpecs{{{"CourseFilter", true},
                                                            {"LessonFilter", true},
                                                            {"MetadataFilter", true},
                                                            {"ReviewListFilter", false},
                                                            {"Dependents", true},
                                                            {"Dependencies", true}}};
  auto which = json::read_variant(v, kSpecs);
  if (!which) return pass_error(which);
  const std::string_view name = kSpecs[which->index].name;
  if (which->index == 3) return UnitFilter{UnitFilter::ReviewListFilter{}};
  const json::Value& fields = *which->fields;
  auto ids = [&](std::string_view field) { return read_id_list_record(fields, field); };
  switch (which->index) {
    case 0: {
      auto r = ids("course_ids");
      if (!r) return in_variant(name, r);
      return UnitFilter{UnitFilter::CourseFilter{std::move(*r)}};
    }
    case 1: {
      auto r = ids("lesson_ids");
      if (!r) return in_variant(name, r);
      return UnitFilter{UnitFilter::LessonFilter{std::move(*r)}};
    }
    case 2: {
      auto rec = json::Record::open(fields, {"filter"});
      if (!rec) return in_variant(name, rec);
      auto f = rec->required("filter", read_key_value_filter);
      if (!f) return in_variant(name, f);
      return UnitFilter{UnitFilter::MetadataFilter{std::move(*f)}};
    }
    case 4: {
      auto r = ids("unit_ids");
      if (!r) return in_variant(name, r);
      return UnitFilter{UnitFilter::Dependents{std::move(*r)}};
    }
    default: {
      auto rec = json::Record::open(fields, {"unit_ids", "depth"});
      if (!rec) return in_variant(name, rec);
      auto unit_ids = rec->required("unit_ids", read_unit_ids);
      if (!unit_ids) return in_variant(name, unit_ids);
      auto depth = rec->required("depth", json::read_u64);
      if (!depth) return in_variant(name, depth);
      return UnitFilter{UnitFilter::Dependencies{std::move(*unit_ids), *depth}};
    }
  }
}

Result<SavedFilter, ChainedError> read_saved_filter(const json::Value& v) {
  auto rec = json::Record::open(v, {"id", "description", "filter"});
  if (!rec) return pass_error(rec);
  auto id = rec->required("id", json::read_string);
  if (!id) return pass_error(id);
  auto description = rec->required("description", json::read_string);
  if (!description) return pass_error(description);
  auto f = rec->required("filter", read_unit_filter);
  if (!f) return pass_error(f);
  return SavedFilter{std::move(*id), std::move(*description), std::move(*f)};
}

Result<SessionPart, ChainedError> read_session_part(const json::Value& v) {
  static constexpr std::array<json::VariantSpec, 3> kSpecs{
      {{"UnitFilter", true}, {"SavedFilter", true}, {"NoFilter", true}}};
  auto which = json::read_variant(v, kSpecs);
  if (!which) return pass_error(which);
  const json::Value& fields = *which->fields;
  const std::string_view name = kSpecs[which->index].name;
  switch (which->index) {
    case 0: return as_variant<SessionPart>(name, read_part_unit_filter(fields));
    case 1: return as_variant<SessionPart>(name, read_part_saved_filter(fields));
    default: return as_variant<SessionPart>(name, read_part_no_filter(fields));
  }
}

Result<StudySession, ChainedError> read_study_session(const json::Value& v) {
  auto rec = json::Record::open(v, {"id", "description", "parts"});
  if (!rec) return pass_error(rec);
  auto id = rec->required("id", json::read_string);
  if (!id) return pass_error(id);
  auto description = rec->or_default("description", json::read_string, std::string());
  if (!description) return pass_error(description);
  auto parts = rec->or_default(
      "parts",
      [](const json::Value& items) { return json::read_array(items, read_session_part); },
      std::vector<SessionPart>());
  if (!parts) return pass_error(parts);
  return StudySession{std::move(*id), std::move(*description), std::move(*parts)};
}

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

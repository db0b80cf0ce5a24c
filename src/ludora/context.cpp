// The context's state, opening a library and the read-only queries.
#include "ludora/context.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "ludora/embedded_library.hpp"
#include "ludora/unit_id.hpp"
#include "ludora/utils.hpp"
#include "vantu/serialized_library.hpp"

namespace ludora::context {

AppContext AppContext::create(ContextSeams seams) {
  AppContext context;
  // Held by a shared_ptr, so every copy of the context uses the one set of seams.
  context.seams = std::make_shared<const ContextSeams>(std::move(seams));
  return context;
}

const ContextSeams& AppContext::active_seams() const {
  // Built once on first use, and used by any context made without create.
  static const ContextSeams kDefaults;
  return seams ? *seams : kDefaults;
}

std::vector<vantu::InternedString> filter_course_ids(const std::vector<vantu::InternedString>& ids,
                                                     std::string_view track) {
  std::vector<vantu::InternedString> out;
  for (vantu::InternedString id : ids) {
    if (unit_id::has_inner_part(id.str(), track)) out.push_back(id);
  }
  return out;
}

vantu::Result<void, vantu::ChainedError> AppContext::open_library(
    const std::filesystem::path& folder) const {
  // The engine keeps a library's progress in "<library>/.vantu". The folder dialog's completion
  // readily offers that folder; opening it would start a second, empty library inside the first.
  const std::filesystem::path chosen = folder.filename().empty() ? folder.parent_path() : folder;
  // A path with a trailing separator, such as "lib/.vantu/", has an empty filename, so its parent
  // "lib/.vantu" is the one tested.
  if (chosen.filename() == ".vantu") {
    return tl::unexpected(vantu::ChainedError::msg(
        fmt::format("\"{}\" holds the progress of the library \"{}\": choose that folder instead",
                    chosen.string(), chosen.parent_path().string())));
  }
  // The unscrambled copy lives only while it is decoded.
  VANTU_LET(decoded, vantu::decode_library_from_slice(embedded_library_bytes()).map_error(chained));
  // The engine is built on folder as given, with the scheduler seams of this context.
  VANTU_LET(built, vantu::Vantu::new_local_from_serialized(folder, std::move(decoded.first),
                                                           active_seams().scheduler));
  Engine handle(std::move(built));

  library_path.set(folder);
  VANTU_LET(loaded, settings::load_settings(folder));
  settings.set(loaded);

  // The engine's lock is held shared for this one call only.
  VANTU_LET(first, handle.read()->get_exercise_batch(std::nullopt).map_error(chained));
  // An empty first batch shows the empty record and is no error.
  if (first.empty()) {
    show_exercise(CurrentExercise{});
    batch.set({});
  } else {
    // The batch is consumed from its back: a batch [a, b, c] shows c and leaves [a, b], so b comes
    // next.
    vantu::data::ExerciseManifest last = std::move(first.back());
    first.pop_back();
    show_exercise(prepare_exercise(last));
    batch.set(std::move(first));
  }
  // Set after the last step that can fail, so a component that sees an engine never sees a
  // half-opened library.
  engine.set(handle);

  std::vector<vantu::InternedString> ids = engine.peek()->read()->get_course_ids();
  // A stable sort keeps the engine's order among ids that course_id_less ranks equal.
  std::stable_sort(ids.begin(), ids.end(), utils::course_id_less);
  course_ids.set(std::move(ids));
  // Each track list filters the sorted list and keeps its order, so it is sorted the same way.
  symbol_courses.set(filter_course_ids(course_ids.peek(), unit_id::kSymbols));
  word_courses.set(filter_course_ids(course_ids.peek(), unit_id::kWords));
  sentence_courses.set(filter_course_ids(course_ids.peek(), unit_id::kSentences));
  return {};
}

std::string AppContext::unit_display_name(vantu::InternedString unit) const {
  const std::optional<Engine>& open = engine();
  // With no engine, or a unit the engine knows no type for, the identifier's own text is shown.
  if (!open) return unit.to_string();
  const std::optional<vantu::data::UnitType> type = open->read()->get_unit_type(unit);
  if (!type) return unit.to_string();
  return *type == vantu::data::UnitType::Course ? utils::course_display_name(unit)
                                                : utils::lesson_display_name(unit);
}

float AppContext::unit_score_or_zero(vantu::InternedString unit) const {
  const std::optional<Engine>& open = engine();
  if (!open) return 0.0f;
  auto score = open->read()->get_unit_score(unit);
  // Both layers must hold a value: a failed query or a unit with no score yet gives 0.0.
  return score && *score ? **score : 0.0f;
}

std::size_t AppContext::recent_score_count(vantu::InternedString unit) const {
  const std::optional<Engine>& open = engine();
  if (!open) return 0;
  // Asks for up to 10 trials. A failed query counts as none.
  auto trials = open->read()->get_scores(unit, 10);
  return trials ? trials->size() : 0;
}

CurrentExercise AppContext::current_exercise() const { return current(); }

}  // namespace ludora::context

/*
 * Handles the SchedulerData questions that need no graph. Each one takes the named component's
 * lock for a single lookup. A filter or manifest that is missing becomes a ChainedError naming the
 * ID, and a session part with no filter gives an empty optional.
 */
#include "vantu/scheduler/scheduler_data.hpp"

#include <utility>

namespace vantu::scheduler::data {

Result<SavedFilter, ChainedError> SchedulerData::get_saved_filter(
    const std::string& filter_id) const {
  auto saved = filter_manager.read()->get_filter(filter_id);
  // An unknown ID is an error, not an empty result.
  if (!saved) return fail("no saved filter with ID " + filter_id + " exists");
  return std::move(*saved);
}

Result<std::optional<UnitFilter>, ChainedError> SchedulerData::get_session_filter(
    const StudySessionData& session, std::chrono::system_clock::time_point time) const {
  SessionPart part = session.get_part(time);
  if (auto* p = std::get_if<SessionPart::UnitFilter>(&part.value)) {
    // The filter is moved out of the local copy of the part, so the session stays as it was.
    return std::optional<UnitFilter>(std::move(p->filter));
  }
  if (auto* p = std::get_if<SessionPart::SavedFilter>(&part.value)) {
    VANTU_LET(saved, get_saved_filter(p->filter_id));
    return std::optional<UnitFilter>(std::move(saved.filter));
  }
  // A part of any other kind has no filter, and that is not an error.
  return std::optional<UnitFilter>();
}

bool SchedulerData::unit_is_blacklisted(InternedString unit) const {
  return blacklist.read()->blacklisted(unit);
}

Result<CourseManifest, ChainedError> SchedulerData::require_course_manifest(
    InternedString course) const {
  auto manifest = course_library.read()->get_course_manifest(course);
  // A course with no manifest is an error naming the course.
  if (!manifest) return fail("missing manifest for course with ID " + course.to_string());
  return std::move(*manifest);
}

}  // namespace vantu::scheduler::data

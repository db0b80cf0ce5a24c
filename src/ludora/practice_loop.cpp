// The practice loop: scoring the exercise on screen, moving to the next one, marking its lesson
// or course as mastered, and taking a unit off the mastered list.
#include <utility>

#include "ludora/context.hpp"

namespace ludora::context {
namespace {

// The mastery score of the share of items marked right, in 32-bit floats so that exact shares
// such as 9 of 10 meet their threshold.
vantu::data::MasteryScore score_of(const CurrentExercise& exercise) {
  using vantu::data::MasteryScore;
  const std::size_t n = exercise.items.size();
  if (n == 0) return MasteryScore::One;
  std::size_t k = 0;
  for (const ExampleItem& item : exercise.items) k += item.correct ? 1 : 0;
  const float share = static_cast<float>(k) / static_cast<float>(n);
  if (share >= 0.9f) return MasteryScore::Five;
  if (share >= 0.7f) return MasteryScore::Four;
  if (share >= 0.5f) return MasteryScore::Three;
  if (share >= 0.3f) return MasteryScore::Two;
  return MasteryScore::One;
}

// The lesson of the exercise on screen, and with `course` the lesson's course.
vantu::Result<vantu::InternedString, vantu::ChainedError> unit_to_master(
    const vantu::Vantu& engine, vantu::InternedString exercise, bool course) {
  std::optional<vantu::InternedString> lesson = engine.get_exercise_lesson(exercise);
  if (!lesson) return vantu::fail("Failed to get lesson ID for exercise " + exercise.to_string());
  if (!course) return *lesson;
  std::optional<vantu::InternedString> owner = engine.get_lesson_course(*lesson);
  if (!owner) return vantu::fail("Failed to get course ID for lesson " + lesson->to_string());
  return *owner;
}

void bump_engine_writes(const AppContext& context) {
  context.engine_writes.set(context.engine_writes.peek() + 1);
}

}  // namespace

bool no_exercises_available(const vantu::ChainedError& error) {
  for (const vantu::ErrorObject* e : error.chain()) {
    if (dynamic_cast<const NoExercisesAvailable*>(e) != nullptr) return true;
  }
  return false;
}

vantu::Result<void, vantu::ChainedError> AppContext::next_exercise(bool score) const {
  const std::optional<Engine> open = engine.peek();
  if (!open) return {};
  // Declared before the guard: what is written here reaches its readers once the lock is
  // released.
  ui::Batch together;
  auto guard = open->read();
  if (score) {
    const CurrentExercise& shown = current.peek();
    auto scored = guard->score_exercise(shown.exercise_id, score_of(shown), active_seams().clock());
    bump_engine_writes(*this);
    VANTU_TRY(std::move(scored).map_error(chained));
  }
  if (batch.peek().empty()) {
    VANTU_LET(fresh, guard->get_exercise_batch(std::nullopt).map_error(chained));
    batch.set(std::move(fresh));
  }
  if (batch.peek().empty()) {
    return vantu::unexpected(vantu::ChainedError::from(NoExercisesAvailable{}));
  }
  vantu::data::ExerciseManifest next;
  {
    auto pending = batch.write();
    next = std::move(pending->back());
    pending->pop_back();
  }
  show_exercise(prepare_exercise(next));
  return {};
}

void AppContext::reset_exercise() const {
  batch.set({});
  show_exercise(CurrentExercise{});
}

void AppContext::show_exercise(CurrentExercise exercise) const {
  ui::Batch together;
  exercises_shown.set(exercises_shown.peek() + 1);
  current.set(std::move(exercise));
}

namespace {

vantu::Result<void, vantu::ChainedError> master_current(const AppContext& context, bool course) {
  const std::optional<Engine> open = context.engine.peek();
  if (!open) return {};
  vantu::Result<void, vantu::error::BlacklistError> added;
  {
    auto guard = open->write();
    VANTU_LET(unit, unit_to_master(*guard, context.current.peek().exercise_id, course));
    added = guard->add_to_blacklist(unit);
  }
  bump_engine_writes(context);
  VANTU_TRY(std::move(added).map_error(chained));
  context.reset_exercise();
  return {};
}

}  // namespace

vantu::Result<void, vantu::ChainedError> AppContext::remove_from_mastered(
    vantu::InternedString unit) const {
  const std::optional<Engine> open = engine.peek();
  if (!open) return {};
  auto removed = open->write()->remove_from_blacklist(unit);
  bump_engine_writes(*this);
  return std::move(removed).map_error(chained);
}

vantu::Result<void, vantu::ChainedError> AppContext::master_current_lesson() const {
  return master_current(*this, /*course=*/false);
}

vantu::Result<void, vantu::ChainedError> AppContext::master_current_course() const {
  return master_current(*this, /*course=*/true);
}

}  // namespace ludora::context

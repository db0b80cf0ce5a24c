/*
 * Builds a deterministic synthetic course library from a LibraryShape. Every random choice draws
 * from one Words generator seeded with shape.seed, so the same shape gives the same text in the
 * same order. Courses are made in index order, and inside each course come its lessons, and inside
 * each lesson its exercises. Each unit enters the unit graph as soon as its identifier exists, and
 * course and lesson dependencies follow. update_starting_lessons runs once, after every unit and
 * dependency is in the graph.
 */
#include "support/library_generator.hpp"

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

namespace vantu::bench {
namespace {

namespace cg = data::course_generator;

// A seeded source of made-up text. The sequence of calls fixes the output, so moving any draw in
// make_library changes every word drawn after it.
class Words {
 public:
  explicit Words(std::uint64_t seed) : rng_(seed) {}

  // Returns a uniform index in [0, n-1]. Callers pass n of at least 1.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  // A short lower-case word of 2 to 8 letters, consonants and vowels alternating.
  std::string word() {
    static constexpr char kConsonants[] = "bcdfghjklmnprstvwz";
    static constexpr char kVowels[] = "aeiou";
    // pick(7) gives 0 to 6, so lengths run from 2 to 8. A length of 3 gives consonant, vowel,
    // consonant.
    const std::size_t len = 2 + pick(7);
    std::string w;
    for (std::size_t i = 0; i < len; ++i) {
      // sizeof minus one leaves out the terminating null, so only the 18 consonants or the 5
      // vowels can be drawn.
      w.push_back(i % 2 == 0 ? kConsonants[pick(sizeof kConsonants - 1)]
                             : kVowels[pick(sizeof kVowels - 1)]);
    }
    return w;
  }

  std::vector<std::string> words(std::size_t lo, std::size_t hi) {
    // The count is drawn first, as lo plus 0 to hi - lo. So words(8, 16) gives 8 to 16 words, and
    // words(0, 4) may give an empty list.
    std::vector<std::string> out(lo + pick(hi - lo + 1));
    for (auto& w : out) w = word();
    return out;
  }

  // Joins n words with single spaces. An n of 0 gives an empty string.
  std::string sentence(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) s.push_back(' ');
      s += word();
    }
    return s;
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace

SerializedCourseLibrary make_library(const LibraryShape& shape) {
  Words words(shape.seed);
  SerializedCourseLibrary lib;
  graph::InMemoryUnitGraph& g = lib.graph;
  static constexpr const char* kStrands[] = {"phonics", "spelling", "sight_words", "reading",
                                             "handwriting"};

  std::vector<InternedString> course_ids;
  for (std::size_t c = 0; c < shape.courses; ++c) {
    // Strands cycle every five courses, and the index is zero-padded in the id. Course 6 takes
    // kStrands[1], giving ludora::spelling::level_06.
    const std::string strand = kStrands[c % std::size(kStrands)];
    const InternedString course_id(fmt::format("ludora::{}::level_{:02}", strand, c));
    course_ids.push_back(course_id);
    (void)g.add_course(course_id);

    data::CourseManifest course;
    course.id = course_id;
    course.name = fmt::format("Level {} {}", c, strand);
    // Each course after the first depends on the one just before it, so the courses form a single
    // chain.
    if (c > 0) course.dependencies.push_back(course_ids[c - 1]);
    course.description = words.sentence(12);
    // The level groups courses in fives: c = 0..4 gets level 1 and c = 5..9 gets level 2.
    course.metadata = data::Metadata{{"level", {std::to_string(c / 5 + 1)}}, {"strand", {strand}}};
    course.instructions = data::InlinedAsset{"# " + course.name + "\n\n" + words.sentence(30)};
    // Even-indexed courses pass true to the literacy config, odd ones pass false.
    course.generator = cg::literacy::LiteracyConfig{c % 2 == 0};
    (void)g.add_dependencies(course_id, data::UnitType::Course, course.dependencies);
    // Every fifth course from 5 on supersedes the course five before it. Course 10 supersedes
    // course 5, and courses 0 to 4 supersede nothing.
    if (c >= 5 && c % 5 == 0) {
      course.superseded.push_back(course_ids[c - 5]);
      g.add_superseded(course_id, course.superseded);
    }

    for (std::size_t l = 0; l < shape.lessons_per_course; ++l) {
      const InternedString lesson_id(fmt::format("{}::lesson_{:02}", course_id.str(), l));
      (void)g.add_lesson(lesson_id, course_id);
      data::LessonManifest lesson;
      lesson.id = lesson_id;
      lesson.course_id = course_id;
      lesson.name = fmt::format("Lesson {}", l + 1);
      // Lessons chain only within their course. The id is rebuilt in the same format as lesson_id
      // for l - 1, so it names the lesson made on the previous pass.
      if (l > 0) {
        lesson.dependencies.push_back(
            InternedString(fmt::format("{}::lesson_{:02}", course_id.str(), l - 1)));
      }
      // Optional fields depend on the index, so the library mixes present and absent values.
      // Lesson 0 gets a description, metadata and instructions, and lesson 1 gets none of them.
      if (l % 3 == 0) lesson.description = words.sentence(8);
      if (l % 4 == 0) {
        lesson.metadata = data::Metadata{{"pattern", words.words(1, 3)}};
      }
      if (l % 2 == 0) {
        lesson.instructions = data::InlinedUniqueAsset{InternedString(words.sentence(16))};
      }
      (void)g.add_dependencies(lesson_id, data::UnitType::Lesson, lesson.dependencies);

      for (std::size_t e = 0; e < shape.exercises_per_lesson; ++e) {
        const InternedString exercise_id(fmt::format("{}::ex_{}", lesson_id.str(), e));
        (void)g.add_exercise(exercise_id, lesson_id);
        data::ExerciseManifest exercise;
        exercise.id = exercise_id;
        exercise.lesson_id = lesson_id;
        exercise.course_id = course_id;
        exercise.name = fmt::format("Exercise {}", e + 1);
        exercise.exercise_type = data::ExerciseType::Procedural;
        // One exercise in four (e = 3, 7, ...) is a flashcard. The rest alternate between Reading
        // for even e and Dictation for odd e, each with 8 to 16 words and 0 to 4 more.
        if (e % 4 == 3) {
          exercise.exercise_asset = data::FlashcardAsset{words.word(), words.sentence(3)};
        } else {
          exercise.exercise_asset =
              data::LiteracyAsset{e % 2 == 0 ? cg::literacy::LiteracyLessonType::Reading
                                             : cg::literacy::LiteracyLessonType::Dictation,
                                  words.words(8, 16), words.words(0, 4)};
        }
        // Exercises are stored before their lesson, and lessons before their course, because each
        // manifest is moved in only after its children are built.
        lib.exercises.emplace(exercise_id, std::move(exercise));
      }
      lib.lessons.emplace(lesson_id, std::move(lesson));
    }
    lib.courses.emplace(course_id, std::move(course));
  }
  g.update_starting_lessons();
  return lib;
}

}  // namespace vantu::bench

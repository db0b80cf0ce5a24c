// Preparing an exercise for the screen: sampling its examples and shuffling them together.
#include <random>
#include <utility>
#include <variant>

#include "ludora/context.hpp"
#include "ludora/unit_id.hpp"
#include "ludora/utils.hpp"

namespace ludora::context {
namespace {

// `k` distinct positions out of `n`, uniformly: the first k steps of a Fisher-Yates shuffle.
std::vector<std::size_t> sample_positions(std::size_t n, std::size_t k, const UniformDraw& draw) {
  // Starts from 0..n-1. Step i swaps a draw from [i, n-1] into place i, so the first k entries are
  // a uniform k-subset in random order. Needs k <= n; draw is only called when k > 0, so n - 1
  // cannot wrap.
  std::vector<std::size_t> positions(n);
  for (std::size_t i = 0; i < n; ++i) positions[i] = i;
  for (std::size_t i = 0; i < k; ++i) {
    std::swap(positions[i], positions[draw(i, n - 1)]);
  }
  positions.resize(k);
  return positions;
}

void append_sample(const std::vector<std::string>& examples, std::size_t count,
                   const UniformDraw& draw, std::vector<ExampleItem>& items) {
  // A list shorter than the wanted count gives all its examples, reordered; an empty list adds
  // nothing.
  const std::size_t k = std::min(count, examples.size());
  for (std::size_t position : sample_positions(examples.size(), k, draw)) {
    items.push_back({.html = utils::markdown_to_html(examples[position])});
  }
}

}  // namespace

// Each thread seeds its own generator once, on first use, from eight random_device values. The
// bounds are inclusive, so lo must not exceed hi.
std::uint64_t thread_uniform(std::uint64_t lo, std::uint64_t hi) {
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return std::uniform_int_distribution<std::uint64_t>(lo, hi)(generator);
}

std::size_t example_count(vantu::InternedString course, std::size_t list_length) {
  // Any identifier with an inner "words" part counts as the words track. Words courses take a
  // tenth of the list length, capped at 10, with 5 as the floor: 80 examples give 8, 40 give 4 and
  // so 5, and 200 give 10.
  if (!unit_id::has_inner_part(course.str(), unit_id::kWords)) return 5;
  const std::size_t m = std::min<std::size_t>(list_length / 10, 10);
  return m >= 6 ? m : 5;
}

CurrentExercise AppContext::prepare_exercise(const vantu::data::ExerciseManifest& manifest) const {
  CurrentExercise exercise{.items = {},
                           .exercise_id = manifest.id,
                           .lesson_id = manifest.lesson_id,
                           .course_id = manifest.course_id};
  const auto* asset = std::get_if<vantu::data::LiteracyAsset>(&manifest.exercise_asset);
  // Other asset kinds show no items and keep the defaulted lesson_type.
  if (asset == nullptr) return exercise;
  const UniformDraw& draw = active_seams().draw;
  std::vector<ExampleItem>& items = exercise.items;
  append_sample(asset->examples, example_count(manifest.course_id, asset->examples.size()), draw,
                items);
  append_sample(asset->second_examples,
                example_count(manifest.course_id, asset->second_examples.size()), draw, items);
  // A forward Fisher-Yates pass mixes both samples: item i swaps with a draw from [0, i], so the
  // two lists interleave at random.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t j = draw(0, i);
    if (j != i) std::swap(items[i], items[j]);
  }
  exercise.lesson_type = asset->lesson_type;
  return exercise;
}

}  // namespace ludora::context

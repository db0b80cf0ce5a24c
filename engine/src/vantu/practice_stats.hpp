// The practice-statistics store: every trial the tutor gives an exercise (its score and time),
// handed back newest first, in practice_stats.db.
// One per engine, behind its own Shared lock (vantu/shared.hpp), which the facade and the
// scheduler data hold: callers take it shared to read, exclusive to write. The store keeps no
// state besides its file and its connection pool, which is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantu/data/scheduler_options.hpp"
#include "vantu/db_utils.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/ustr_flat_map.hpp"

namespace vantu::practice_stats {

class PracticeStats {
 public:
  virtual ~PracticeStats() = default;

  // At most n trials of the unit, newest first; empty for a unit never scored.
  virtual Result<std::vector<data::ExerciseTrial>, error::PracticeStatsError> get_scores(
      InternedString unit, std::uint64_t n) const = 0;

  // Every scored unit's trials, each list as get_scores(unit, n) gives it, in one read: for a
  // walk that is about to score most of the library. None when the store holds more than
  // `at_most` trials (reading them all would cost more than the walk's own reads), reads unit
  // by unit only, or the read failed; the caller then asks get_scores.
  virtual std::optional<UstrFlatMap<std::vector<data::ExerciseTrial>>> get_all_scores(
      std::uint64_t n, std::uint64_t at_most) const;

  // Stores one trial; any identifier is accepted.
  virtual Result<void, error::PracticeStatsError> record_exercise_score(InternedString exercise,
                                                                        data::MasteryScore score,
                                                                        std::int64_t timestamp) = 0;

  // Keeps each unit's n newest trials (and every trial that shares a time with one of them).
  virtual Result<void, error::PracticeStatsError> trim_scores(std::uint64_t n) = 0;

  // Removes every trial of the units whose identifier matches the prefix (SQLite's LIKE).
  virtual Result<void, error::PracticeStatsError> remove_scores_with_prefix(
      std::string_view prefix) = 0;
};

class LocalPracticeStats final : public PracticeStats {
 public:
  static Result<std::unique_ptr<LocalPracticeStats>, ChainedError> new_from_disk(
      const std::string& path);
  // Tests shorten the pool's waits with their own settings.
  static Result<std::unique_ptr<LocalPracticeStats>, ChainedError> new_from_disk(
      const std::string& path, const db_utils::PoolSettings& settings);

  Result<std::vector<data::ExerciseTrial>, error::PracticeStatsError> get_scores(
      InternedString unit, std::uint64_t n) const override;
  std::optional<UstrFlatMap<std::vector<data::ExerciseTrial>>> get_all_scores(
      std::uint64_t n, std::uint64_t at_most) const override;
  Result<void, error::PracticeStatsError> record_exercise_score(InternedString exercise,
                                                                data::MasteryScore score,
                                                                std::int64_t timestamp) override;
  Result<void, error::PracticeStatsError> trim_scores(std::uint64_t n) override;
  Result<void, error::PracticeStatsError> remove_scores_with_prefix(
      std::string_view prefix) override;

  const db_utils::ConnectionPool& pool() const noexcept { return *pool_; }

 private:
  explicit LocalPracticeStats(std::unique_ptr<db_utils::ConnectionPool> pool)
      : pool_(std::move(pool)) {}

  std::unique_ptr<db_utils::ConnectionPool> pool_;
};

// The store's schema steps, in order (user_version counts the applied ones).
std::span<const db_utils::SchemaMigration> migrations();

}  // namespace vantu::practice_stats

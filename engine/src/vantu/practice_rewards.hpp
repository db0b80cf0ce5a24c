// The practice-rewards store: the rewards that scoring sends to lessons and courses, at most
// 20 rows per unit, handed back newest first, in practice_rewards.db. A reward that nearly
// repeats one written for the same unit since the store opened is refused.
// One per engine, behind its own Shared lock (vantu/shared.hpp), which the facade and the
// scheduler data hold: callers take it shared for get_rewards, exclusive for everything else
// (record_unit_reward changes `recent_rewards_`, which has no lock of its own).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantu/data/scheduler_options.hpp"
#include "vantu/db_utils.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

namespace vantu::practice_rewards {

class PracticeRewards {
 public:
  virtual ~PracticeRewards() = default;

  // At most n rewards of the unit, newest first.
  virtual Result<std::vector<data::RewardEntry>, error::PracticeRewardsError> get_rewards(
      InternedString unit, std::uint64_t n) const = 0;

  // True when the reward was written, false when it was refused as a near-duplicate.
  virtual Result<bool, error::PracticeRewardsError> record_unit_reward(
      InternedString unit, const data::RewardEntry& reward) = 0;

  // Keeps exactly each unit's n newest rewards.
  virtual Result<void, error::PracticeRewardsError> trim_rewards(std::uint64_t n) = 0;

  // Removes every reward of the units whose identifier matches the prefix (SQLite's LIKE).
  virtual Result<void, error::PracticeRewardsError> remove_rewards_with_prefix(
      std::string_view prefix) = 0;
};

class LocalPracticeRewards final : public PracticeRewards {
 public:
  // The rewards remembered per unit for the near-duplicate test.
  static constexpr std::size_t kRecentPerUnit = 10;

  static Result<std::unique_ptr<LocalPracticeRewards>, ChainedError> new_from_disk(
      const std::string& path);
  // Tests shorten the pool's waits with their own settings.
  static Result<std::unique_ptr<LocalPracticeRewards>, ChainedError> new_from_disk(
      const std::string& path, const db_utils::PoolSettings& settings);

  Result<std::vector<data::RewardEntry>, error::PracticeRewardsError> get_rewards(
      InternedString unit, std::uint64_t n) const override;
  Result<bool, error::PracticeRewardsError> record_unit_reward(
      InternedString unit, const data::RewardEntry& reward) override;
  Result<void, error::PracticeRewardsError> trim_rewards(std::uint64_t n) override;
  Result<void, error::PracticeRewardsError> remove_rewards_with_prefix(
      std::string_view prefix) override;

  const db_utils::ConnectionPool& pool() const noexcept { return *pool_; }

 private:
  explicit LocalPracticeRewards(std::unique_ptr<db_utils::ConnectionPool> pool)
      : pool_(std::move(pool)) {}

  bool is_duplicate_reward(InternedString unit, const data::RewardEntry& reward) const;

  std::unique_ptr<db_utils::ConnectionPool> pool_;
  UstrMap<std::deque<data::RewardEntry>> recent_rewards_;
};

// The store's schema steps, in order (user_version counts the applied ones).
std::span<const db_utils::SchemaMigration> migrations();

}  // namespace vantu::practice_rewards

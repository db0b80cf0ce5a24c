// The blacklist: the units the tutor marked as mastered, which the scheduler skips, in
// blacklist.db. `blacklisted` answers from memory, without touching the file.
// One per engine, behind its own Shared lock (vantu/shared.hpp), which the facade and the
// scheduler data hold: callers take it shared for `blacklisted` and the entry list, exclusive
// for changes. The in-memory set has a lock of its own, so that no database work happens while
// it is held.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vantu/db_utils.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

namespace vantu::blacklist {

// The mastered list: "blacklist" is the name its file and its operations have always had.
class Blacklist {
 public:
  virtual ~Blacklist() = default;

  virtual Result<void, error::BlacklistError> add_to_blacklist(InternedString unit) = 0;
  // A unit not in the list is no failure.
  virtual Result<void, error::BlacklistError> remove_from_blacklist(InternedString unit) = 0;
  // Removes every unit whose identifier matches the prefix (SQLite's LIKE).
  virtual Result<void, error::BlacklistError> remove_prefix_from_blacklist(
      std::string_view prefix) = 0;
  // Never fails and never reads the file.
  virtual bool blacklisted(InternedString unit) const = 0;
  // In the file's row order.
  virtual Result<std::vector<InternedString>, error::BlacklistError> get_blacklist_entries()
      const = 0;
};

class LocalBlacklist final : public Blacklist {
 public:
  static Result<std::unique_ptr<LocalBlacklist>, ChainedError> new_from_disk(
      const std::string& path);
  // Tests shorten the pool's waits with their own settings.
  static Result<std::unique_ptr<LocalBlacklist>, ChainedError> new_from_disk(
      const std::string& path, const db_utils::PoolSettings& settings);

  Result<void, error::BlacklistError> add_to_blacklist(InternedString unit) override;
  Result<void, error::BlacklistError> remove_from_blacklist(InternedString unit) override;
  Result<void, error::BlacklistError> remove_prefix_from_blacklist(
      std::string_view prefix) override;
  bool blacklisted(InternedString unit) const override;
  Result<std::vector<InternedString>, error::BlacklistError> get_blacklist_entries() const override;

  const db_utils::ConnectionPool& pool() const noexcept { return store_.pool(); }

 private:
  explicit LocalBlacklist(db_utils::UnitColumnStore store) : store_(std::move(store)) {}

  void set_flag(InternedString unit, bool value);

  db_utils::UnitColumnStore store_;
  // The units in the list. Units known not to be in it are not kept: the scheduler asks
  // about every unit it walks, and a set that holds only the few listed ones stays in the
  // processor's cache however large the library is.
  mutable std::shared_mutex cache_mutex_;
  UstrSet blacklist_cache_;
};

// The store's schema steps, in order (user_version counts the applied ones).
std::span<const db_utils::SchemaMigration> migrations();

}  // namespace vantu::blacklist

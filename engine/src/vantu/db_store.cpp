#include "vantu/db_store.hpp"

#include <utility>

namespace vantu::db_utils {

Result<std::unique_ptr<ConnectionPool>, ChainedError> open_store(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings) {
  VANTU_LET(pool, new_connection_pool(new_connection_manager(std::move(path)), settings));
  {
    VANTU_LET(connection, pool->get());
    if (migration_context) {
      VANTU_TRY_CONTEXT(migrate_to_latest(migrations, *connection),
                        std::string(*migration_context));
    } else {
      VANTU_TRY(migrate_to_latest(migrations, *connection));
    }
  }
  return pool;
}

Result<UnitColumnStore, ChainedError> UnitColumnStore::open(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings,
    Statements statements) {
  VANTU_LET(pool, open_store(std::move(path), migrations, migration_context, settings));
  return UnitColumnStore(std::move(pool), statements);
}

Result<void, ChainedError> UnitColumnStore::execute_with_unit(const char* sql,
                                                              InternedString unit) const {
  VANTU_LET(connection, pool_->get());
  VANTU_LET(stmt, connection->prepare_cached(sql));
  VANTU_TRY(stmt.bind_text(1, unit.str()));
  return stmt.execute();
}

Result<void, ChainedError> UnitColumnStore::add(InternedString unit) const {
  return execute_with_unit(statements_.insert, unit);
}

Result<void, ChainedError> UnitColumnStore::remove(InternedString unit) const {
  return execute_with_unit(statements_.remove, unit);
}

Result<std::vector<InternedString>, ChainedError> UnitColumnStore::entries() const {
  VANTU_LET(connection, pool_->get());
  VANTU_LET(stmt, connection->prepare_cached(statements_.select_all));
  std::vector<InternedString> entries;
  for (;;) {
    VANTU_LET(more, stmt.step());
    if (!more) return entries;
    VANTU_LET(text, stmt.column_text(0));
    entries.emplace_back(text);
  }
}

}  // namespace vantu::db_utils

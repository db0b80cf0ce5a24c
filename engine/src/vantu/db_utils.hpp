// What the four SQLite stores share, one file each: connections and statements
// (db_connection), the pool (db_pool), the schema migrations (db_migrations) and the store
// helpers above them (db_store). Each says who may call it from which thread.
#pragma once

#include "vantu/db_connection.hpp"
#include "vantu/db_migrations.hpp"
#include "vantu/db_pool.hpp"
#include "vantu/db_store.hpp"

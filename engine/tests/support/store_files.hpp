// Helpers for tests of the SQLite stores: direct access to a database file beside the stores'
// own connections, and short pool waits. Their folders are vantu::TempDir.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantu/db_utils.hpp"
#include "vantu/temp_dir.hpp"

namespace store_test {

// A plain connection to a database file, for setting up and inspecting files in tests.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
  }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  ~RawDb() { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(text + " in: " + sql);
    }
  }

  // Every row of the query, each column as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    std::vector<std::vector<std::string>> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.emplace_back(text != nullptr ? text : "NULL");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  std::string scalar(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() || r[0].empty() ? "" : r[0][0];
  }

  // "type name" of every table and index that the schema declares.
  std::vector<std::string> schema() {
    std::vector<std::string> out;
    for (auto& row : rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                          "ORDER BY name")) {
      out.push_back(row[0] + " " + row[1]);
    }
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The stores' settings with a short wait, so that failures to connect come back quickly.
inline vantu::db_utils::PoolSettings fast_settings() {
  vantu::db_utils::PoolSettings s;
  s.connection_timeout = std::chrono::milliseconds(300);
  return s;
}

// The program's own settings, for the tests of what a store does with its data: on a loaded
// machine (the whole suite at once) opening the first connection can outlast the short wait.
inline vantu::db_utils::PoolSettings store_settings() { return {}; }

}  // namespace store_test

// One SQLite connection shared by the request threads (serialised by a mutex), with the
// numbered migrations applied when it opens.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ternova::service::store {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// An optional column value as a bound parameter: NULL when empty.
template <typename T>
Value optional(const std::optional<T>& value) {
  return value ? Value(*value) : Value(nullptr);
}

// A list of texts as one bound parameter, read in SQL as `IN (SELECT value FROM json_each(?))`,
// so a list of any length needs one statement text.
std::string json_list(const std::vector<std::string>& values);

// A LIKE pattern (with ESCAPE '\\') matching any text that contains `text` as it is.
std::string like_pattern(const std::string& text);

class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  std::optional<double> optional_real(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `work` inside one transaction; an exception rolls it back and propagates. A nested
  // call joins the transaction already open on this connection. A full disk is thrown as
  // std::system_error with std::errc::no_space_on_device, whichever statement meets it.
  template <typename Work>
  auto transaction(Work&& work) {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) return work();
    exec_locked("BEGIN IMMEDIATE");
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(d) { ++depth; }
      ~Depth() { --depth; }
    };
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        {
          Depth depth(depth_);
          work();
        }
        exec_locked("COMMIT");
      } else {
        auto result = [&] {
          Depth depth(depth_);
          return work();
        }();
        exec_locked("COMMIT");
        return result;
      }
    } catch (...) {
      rollback_locked();
      throw;
    }
  }

  // Statements with bound parameters only. Callers outside a transaction get the lock here.
  void execute(std::string_view sql, const std::vector<Value>& params = {});
  int changes() const { return sqlite3_changes(db_); }
  void query(std::string_view sql, const std::vector<Value>& params,
             const std::function<void(const Row&)>& on_row);

 private:
  void exec_locked(const char* sql);
  // Never throws, so the failure that ended the transaction is the one reported.
  void rollback_locked() noexcept;
  void migrate();
  // Prepared statements are kept for reuse; a statement already in use (a nested query with
  // the same text) gets a fresh one.
  sqlite3_stmt* checkout(std::string_view sql, const std::vector<Value>& params);
  void checkin(std::string_view sql, sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  int depth_ = 0;
  std::unordered_map<std::string, sqlite3_stmt*> idle_statements_;
};

}  // namespace ternova::service::store

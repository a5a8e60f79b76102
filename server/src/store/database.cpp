#include "store/database.h"

#include <nlohmann/json.hpp>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "store/migrations.h"

namespace ternova::service::store {

namespace {

// SQLite's "database or disk is full" is the disk's failure, told apart so that callers can
// answer it as such.
[[noreturn]] void fail(int code, std::string message) {
  if (code == SQLITE_FULL) {
    throw std::system_error(std::make_error_code(std::errc::no_space_on_device), message);
  }
  throw std::runtime_error(message);
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  fail(sqlite3_errcode(db), std::string(what) + ": " + sqlite3_errmsg(db));
}

void bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Value>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(stmt, index, value);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt, index, value);
          } else {
            return sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) fail(db, "bind");
  }
}

struct Checkin {
  std::function<void(std::string_view, sqlite3_stmt*)> give_back;
  std::string_view sql;
  sqlite3_stmt* stmt;
  ~Checkin() { give_back(sql, stmt); }
};

}  // namespace

std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "%";
}

std::string json_list(const std::vector<std::string>& values) {
  return nlohmann::json(values).dump();
}

std::string Row::text(int column) const {
  auto* data = sqlite3_column_text(stmt_, column);
  return data ? std::string(reinterpret_cast<const char*>(data),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

std::optional<std::string> Row::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Row::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<double> Row::optional_real(int column) const {
  if (is_null(column)) return std::nullopt;
  return sqlite3_column_double(stmt_, column);
}

bool Row::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  // WAL keeps readers and the writer apart; FULL makes every commit survive a crash of the
  // process or of the machine.
  exec_locked("PRAGMA journal_mode=WAL");
  exec_locked("PRAGMA synchronous=FULL");
  exec_locked("PRAGMA foreign_keys=ON");
  // A calendar week at a busy clinic touches about 3,000 pages (12 MB) of bookings, owners,
  // pets and services spread over the file; SQLite's default 2 MB cache would read them all
  // from the file again on every request.
  exec_locked("PRAGMA cache_size=-65536");
  migrate();
}

Database::~Database() {
  for (auto& [sql, stmt] : idle_statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* Database::checkout(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* stmt = nullptr;
  if (auto it = idle_statements_.find(std::string(sql)); it != idle_statements_.end()) {
    stmt = it->second;
    idle_statements_.erase(it);
  } else if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    fail(db_, "prepare");
  }
  try {
    bind(db_, stmt, params);
  } catch (...) {
    checkin(sql, stmt);
    throw;
  }
  return stmt;
}

void Database::checkin(std::string_view sql, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!idle_statements_.try_emplace(std::string(sql), stmt).second) sqlite3_finalize(stmt);
}

void Database::exec_locked(const char* sql) {
  char* error = nullptr;
  if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    fail(rc, std::string(sql).substr(0, 40) + ": " + message);
  }
}

void Database::rollback_locked() noexcept {
  // A full disk or a failed COMMIT may have rolled the transaction back already.
  if (sqlite3_get_autocommit(db_)) return;
  if (sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::cerr << "ternova-service: rollback failed: " << sqlite3_errmsg(db_) << '\n';
  }
}

void Database::execute(std::string_view sql, const std::vector<Value>& params) {
  std::lock_guard lock(mutex_);
  Checkin stmt{[this](std::string_view text, sqlite3_stmt* s) { checkin(text, s); }, sql, checkout(sql, params)};
  int rc = 0;
  while ((rc = sqlite3_step(stmt.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(db_, "step");
}

void Database::query(std::string_view sql, const std::vector<Value>& params,
                     const std::function<void(const Row&)>& on_row) {
  std::lock_guard lock(mutex_);
  Checkin stmt{[this](std::string_view text, sqlite3_stmt* s) { checkin(text, s); }, sql, checkout(sql, params)};
  int rc = 0;
  Row row(stmt.stmt);
  while ((rc = sqlite3_step(stmt.stmt)) == SQLITE_ROW) on_row(row);
  if (rc != SQLITE_DONE) fail(db_, "step");
}

void Database::migrate() {
  std::lock_guard lock(mutex_);
  exec_locked("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  std::int64_t current = 0;
  query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {},
        [&](const Row& row) { current = row.integer(0); });
  for (const auto& migration : migrations()) {
    if (migration.version <= current) continue;
    transaction([&] {
      exec_locked(migration.sql);
      execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, strftime('%Y-%m-%dT%H:%M:%SZ','now'))",
              {static_cast<std::int64_t>(migration.version)});
    });
  }
}

}  // namespace ternova::service::store

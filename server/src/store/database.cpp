/*
 * Runs SQL against one SQLite file through a single writing connection and a pool of reading ones.
 * Writes take write_mutex_ and go to writer_, while reads lease an idle reader, unless there are
 * none or the calling thread is the one recorded as writing. Either way Connection::run takes a
 * prepared statement from that connection's cache, binds the values, hands the rows to a callback
 * and gives the statement back. The constructor migrates the schema on the writer before it opens
 * the readers. Failures surface as exceptions, with a full disk as a std::system_error.
 */
#include "store/database.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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

// The message is built before the throw, so cleanup that runs during unwinding cannot overwrite
// SQLite's error text.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  fail(sqlite3_errcode(db), std::string(what) + ": " + sqlite3_errmsg(db));
}

// SQLite numbers parameters from 1, so params[0] fills the first placeholder. SQLITE_TRANSIENT
// makes SQLite copy the text, so `params` need not outlive the call.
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

// Returns the statement on every way out of run(): last row, early stop or exception. It holds
// only a view of the SQL, so the caller's text must live until then.
struct Checkin {
  std::function<void(std::string_view, sqlite3_stmt*)> give_back;
  std::string_view sql;
  sqlite3_stmt* stmt;
  ~Checkin() { give_back(sql, stmt); }
};

}  // namespace

// Escapes the LIKE wildcards so that they match literally: 50%_a becomes %50\%\_a%. SQLite has no
// default escape character, so the query must say ESCAPE '\'. Empty text gives %%, which matches
// any text.
std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "%";
}

// An empty vector gives []. dump() throws when a string is not valid UTF-8.
std::string json_list(const std::vector<std::string>& values) {
  return nlohmann::json(values).dump();
}

std::string json_list(const std::vector<std::int64_t>& values) {
  return nlohmann::json(values).dump();
}

std::string Row::text(int column) const { return std::string(text_view(column)); }

// NULL reads as an empty view, the same as empty text. The view points into SQLite's memory and
// ends with the next step or reset, so keep text() instead. The byte count is asked for after the
// text, because fetching the text may convert the value.
std::string_view Row::text_view(int column) const {
  auto* data = sqlite3_column_text(stmt_, column);
  return data ? std::string_view(reinterpret_cast<const char*>(data),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string_view();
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

// The reading connection a thread holds: a read nested in the rows of another (an `on_row` that
// queries again) keeps it, so that no thread waits for a second connection while holding one.
class Database::ReaderLease {
 public:
  explicit ReaderLease(Database& db) : db_(db) {
    // held_ belongs to the thread, so this search needs no lock. An outer lease has depth 1 and a
    // nested one raises it to 2; the connection goes back to the pool only when the count falls to
    // 0. A lease must therefore end on the thread that took it.
    for (auto& held : held_) {
      if (held.db == &db) {
        connection_ = held.connection;
        ++held.depth;
        return;
      }
    }
    std::unique_lock lock(db.readers_mutex_);
    db.reader_returned_.wait(lock, [&] { return !db.idle_readers_.empty(); });
    connection_ = db.idle_readers_.back();
    db.idle_readers_.pop_back();
    held_.push_back({&db, connection_, 1});
  }
  ~ReaderLease() {
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.db == &db_; });
    if (--held->depth > 0) return;
    held_.erase(held);
    {
      std::lock_guard lock(db_.readers_mutex_);
      db_.idle_readers_.push_back(connection_);
    }
    db_.reader_returned_.notify_one();
  }
  ReaderLease(const ReaderLease&) = delete;
  ReaderLease& operator=(const ReaderLease&) = delete;
  Connection& connection() { return *connection_; }

 private:
  struct Held {
    const Database* db;
    Connection* connection;
    int depth;
  };
  static thread_local std::vector<Held> held_;
  Database& db_;
  Connection* connection_ = nullptr;
};

thread_local std::vector<Database::ReaderLease::Held> Database::ReaderLease::held_;

void Database::Connection::open(const std::filesystem::path& file) {
  // Each connection serves one thread at a time: the writer under its lock, a reader while leased.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the message lives in it, so
    // it is copied before the close.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    db = nullptr;
    throw std::runtime_error("cannot open database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db, 5000);
  // SQLite keeps this setting per connection, and the schema's ON DELETE clauses depend on it.
  exec("PRAGMA foreign_keys=ON");
  // A calendar week at a busy clinic touches about 3,000 pages (12 MB) of bookings, owners,
  // pets and services spread over the file; SQLite's default 2 MB cache would read them all
  // from the file again on every request. Mapping the file lets the connections share the
  // pages the system already holds instead of each copying them.
  exec("PRAGMA cache_size=-65536");
  exec("PRAGMA mmap_size=1073741824");
}

void Database::Connection::close() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  for (auto& [sql, stmt] : idle_statements) sqlite3_finalize(stmt);
  idle_statements.clear();
  sqlite3_close(db);
  db = nullptr;
}

Database::Database(const std::filesystem::path& file, int readers) {
  writer_.open(file);
  try {
    // WAL keeps readers and the writer apart; FULL makes every commit survive a crash of the
    // process or of the machine.
    writer_.exec("PRAGMA journal_mode=WAL");
    writer_.exec("PRAGMA synchronous=FULL");
    // readers_ is still empty here, which sends the migration's own query to the writer.
    migrate();
    // Sized once before any address is taken: idle_readers_ points into this vector, so a later
    // resize would leave those pointers dangling.
    readers_.resize(static_cast<std::size_t>(std::max(readers, 0)));
    for (auto& reader : readers_) {
      reader.open(file);
      reader.exec("PRAGMA query_only=ON");
      idle_readers_.push_back(&reader);
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the connections are closed here.
    for (auto& reader : readers_) reader.close();
    writer_.close();
    throw;
  }
}

Database::~Database() {
  for (auto& reader : readers_) reader.close();
  writer_.close();
}

sqlite3_stmt* Database::Connection::checkout(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* stmt = nullptr;
  if (auto it = idle_statements.find(std::string(sql)); it != idle_statements.end()) {
    stmt = it->second;
    // A statement in use leaves the cache, so a nested run of the same SQL prepares a second one
    // instead of resetting the rows being read. On return the first one back is kept and checkin()
    // finalizes the other.
    idle_statements.erase(it);
  } else if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    fail(db, "prepare");
  }
  try {
    bind(db, stmt, params);
  } catch (...) {
    checkin(sql, stmt);
    throw;
  }
  return stmt;
}

void Database::Connection::checkin(std::string_view sql, sqlite3_stmt* stmt) {
  // Resetting also ends the statement's read, even when rows were left unread.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!idle_statements.try_emplace(std::string(sql), stmt).second) sqlite3_finalize(stmt);
}

void Database::Connection::exec(const char* sql) {
  char* error = nullptr;
  if (int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    fail(rc, std::string(sql).substr(0, 40) + ": " + message);
  }
}

void Database::Connection::rollback() noexcept {
  // A full disk or a failed COMMIT may have rolled the transaction back already.
  if (sqlite3_get_autocommit(db)) return;
  if (sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::cerr << "ternova-service: rollback failed: " << sqlite3_errmsg(db) << '\n';
  }
}

void Database::Connection::run(std::string_view sql, const std::vector<Value>& params,
                               const std::function<bool(const Row&)>& on_row) {
  Checkin stmt{[this](std::string_view text, sqlite3_stmt* s) { checkin(text, s); }, sql, checkout(sql, params)};
  int rc = 0;
  Row row(stmt.stmt);
  while ((rc = sqlite3_step(stmt.stmt)) == SQLITE_ROW) {
    if (!on_row(row)) return;
  }
  if (rc != SQLITE_DONE) fail(db, "step");
}

void Database::execute(std::string_view sql, const std::vector<Value>& params) {
  std::lock_guard lock(write_mutex_);
  writer_.run(sql, params, [](const Row&) { return true; });
}

void Database::query(std::string_view sql, const std::vector<Value>& params,
                     const std::function<void(const Row&)>& on_row) {
  query_while(sql, params, [&](const Row& row) {
    on_row(row);
    return true;
  });
}

void Database::query_while(std::string_view sql, const std::vector<Value>& params,
                           const std::function<bool(const Row&)>& on_row) {
  // A thread in the middle of writing must read through the writer, since a reader would not see
  // its uncommitted rows.
  if (readers_.empty() || writing_thread_.load() == std::this_thread::get_id()) {
    std::lock_guard lock(write_mutex_);
    writer_.run(sql, params, on_row);
    return;
  }
  ReaderLease lease(*this);
  lease.connection().run(sql, params, on_row);
}

void Database::migrate() {
  // query() and execute() below lock write_mutex_ again on this thread, so it has to be a
  // recursive mutex.
  std::lock_guard lock(write_mutex_);
  writer_.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  std::int64_t current = 0;
  query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {},
        [&](const Row& row) { current = row.integer(0); });
  for (const auto& migration : migrations()) {
    // With 3 recorded, versions 4 and 5 run and 1 to 3 are skipped. A new migration needs a number
    // above all earlier ones, or databases already past it will never run it.
    if (migration.version <= current) continue;
    transaction([&] {
      writer_.exec(migration.sql);
      execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, strftime('%Y-%m-%dT%H:%M:%SZ','now'))",
              {static_cast<std::int64_t>(migration.version)});
    });
  }
}

}  // namespace ternova::service::store

// The SQLite file of the service: one connection that writes (taken by one thread at a time)
// and a few that read beside it in WAL mode, with the numbered migrations applied when it opens.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
std::string json_list(const std::vector<std::int64_t>& values);

// A LIKE pattern (with ESCAPE '\\') matching any text that contains `text` as it is.
std::string like_pattern(const std::string& text);

class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  std::string text(int column) const;
  // The text without copying it; valid only until the statement steps on.
  std::string_view text_view(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  std::optional<double> optional_real(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // `readers`: connections that serve reads made outside a transaction, beside the one that
  // writes, so that reads wait neither for each other nor for a writer.
  explicit Database(const std::filesystem::path& file, int readers = kDefaultReaders);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  static constexpr int kDefaultReaders = 4;

  // Runs `work` inside one transaction on the writing connection; an exception rolls it back and
  // propagates. A nested call joins the transaction already open. Reads inside it see its writes.
  // A full disk is thrown as std::system_error with std::errc::no_space_on_device, whichever
  // statement meets it.
  template <typename Work>
  auto transaction(Work&& work) {
    std::lock_guard lock(write_mutex_);
    if (depth_ > 0) return work();
    writer_.exec("BEGIN IMMEDIATE");
    struct Depth {
      Database& db;
      explicit Depth(Database& d) : db(d) {
        if (db.depth_++ == 0) db.writing_thread_ = std::this_thread::get_id();
      }
      ~Depth() {
        if (--db.depth_ == 0) db.writing_thread_ = std::thread::id();
      }
    };
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        {
          Depth depth(*this);
          work();
        }
        writer_.exec("COMMIT");
      } else {
        auto result = [&] {
          Depth depth(*this);
          return work();
        }();
        writer_.exec("COMMIT");
        return result;
      }
    } catch (...) {
      writer_.rollback();
      throw;
    }
  }

  // Statements with bound parameters only. A write outside a transaction takes the writing
  // connection for itself.
  void execute(std::string_view sql, const std::vector<Value>& params = {});
  int changes() const { return sqlite3_changes(writer_.db); }
  // A read outside a transaction runs on a reading connection: it sees every committed write.
  void query(std::string_view sql, const std::vector<Value>& params,
             const std::function<void(const Row&)>& on_row);
  // As query, but stops reading at the first row for which `on_row` answers false.
  void query_while(std::string_view sql, const std::vector<Value>& params,
                   const std::function<bool(const Row&)>& on_row);

 private:
  struct Connection {
    sqlite3* db = nullptr;
    // Prepared statements are kept for reuse; a statement already in use (a nested query with
    // the same text) gets a fresh one.
    std::unordered_map<std::string, sqlite3_stmt*> idle_statements;

    void open(const std::filesystem::path& file);
    void close();
    void exec(const char* sql);
    // Never throws, so the failure that ended the transaction is the one reported.
    void rollback() noexcept;
    sqlite3_stmt* checkout(std::string_view sql, const std::vector<Value>& params);
    void checkin(std::string_view sql, sqlite3_stmt* stmt);
    void run(std::string_view sql, const std::vector<Value>& params,
             const std::function<bool(const Row&)>& on_row);
  };
  class ReaderLease;

  void migrate();

  Connection writer_;
  std::recursive_mutex write_mutex_;
  int depth_ = 0;
  std::atomic<std::thread::id> writing_thread_;

  std::vector<Connection> readers_;
  std::vector<Connection*> idle_readers_;
  std::mutex readers_mutex_;
  std::condition_variable reader_returned_;
};

}  // namespace ternova::service::store

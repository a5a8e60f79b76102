// Uploaded files under DATA/files/<category>/<random name>.<ext>, served at /files/….
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"

namespace ternova::service::store {

// Who uploaded which stored file and how large it is, for each user's storage quota. Files
// uploaded before this table existed are not counted.
inline constexpr const char* kUploadsSchema = R"sql(
CREATE TABLE uploads (
  path TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  bytes INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX uploads_user ON uploads (user_id);
)sql";

class FileStore {
 public:
  explicit FileStore(std::filesystem::path root);
  // A new server-chosen path below /files/ for a file not written yet.
  static std::string new_path(std::string_view category, std::string_view extension);
  // Writes `data` durably at a path new_path made; a failure leaves nothing behind and throws
  // std::system_error with the system's reason (ENOSPC when the disk is full).
  void write(std::string_view url_path, std::string_view data) const;
  // The file on disk for a path below /files/, only for names this store could have made.
  std::optional<std::filesystem::path> locate(std::string_view url_path) const;
  // Deletes a file this store made; anything else (an outside URL) is left alone. False only
  // when the file is still there.
  bool remove(std::string_view url_path) const;

 private:
  std::filesystem::path root_;
};

class UploadRepository {
 public:
  explicit UploadRepository(Database& db) : db_(db) {}
  // Bytes of the files the user uploaded that are still kept.
  std::int64_t bytes_of(const std::string& user_id);
  void record(const std::string& path, const std::string& user_id, std::int64_t bytes);
  void forget(const std::string& path);

 private:
  Database& db_;
};

}  // namespace ternova::service::store

/*
 * Keeps uploaded files on disk and, separately, the count of bytes each user has uploaded.
 * new_path only makes up a name; write, locate and remove turn such a URL path into a place under
 * the root through place_of, and a path that fails its pattern never gets as far as the disk. The
 * two classes do not call each other, so a caller has to pair write with record and remove with
 * forget to keep the byte count in step.
 */
#include "store/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

FileStore::FileStore(std::filesystem::path root) : root_(std::move(root)) {
  std::filesystem::create_directories(root_);
}

namespace {

// The category is lower-case letters only and the extension one of four, so new_path with "jpeg"
// gives a path that write refuses.
const std::regex& file_name_pattern() {
  static const std::regex pattern(
      R"(^/files/([a-z]+)/([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.(png|jpg|gif|webp))$)");
  return pattern;
}

// Where a path below /files/ lives under `root`, for names this store could have made.
std::optional<std::filesystem::path> place_of(const std::filesystem::path& root, std::string_view url_path) {
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(url_path.begin(), url_path.end(), match, file_name_pattern())) return std::nullopt;
  return root / match[1].str() / match[2].str();
}

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

std::string FileStore::new_path(std::string_view category, std::string_view extension) {
  return "/files/" + std::string(category) + "/" + crypto::random_uuid() + "." + std::string(extension);
}

void FileStore::write(std::string_view url_path, std::string_view data) const {
  auto file = place_of(root_, url_path);
  if (!file) throw std::invalid_argument("not a stored file's path: " + std::string(url_path));
  std::filesystem::create_directories(file->parent_path());
  // The .part file sits in the same directory, so the rename stays within one file system and the
  // final name never shows half a file. O_EXCL makes creation fail when that .part already exists.
  auto temporary = file->string() + ".part";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) fail(errno, "cannot create " + temporary);
  int error = 0;
  for (std::size_t written = 0; written < data.size() && error == 0;) {
    // A write may take only part of the data, so the loop goes on from `written`. EINTR retries; a
    // zero return becomes EIO, or the loop could spin forever.
    auto n = ::write(fd, data.data() + written, data.size() - written);
    if (n > 0) written += static_cast<std::size_t>(n);
    else if (n == 0) error = EIO;
    else if (errno != EINTR) error = errno;
  }
  // Flushed before the rename, so the final name is not given to data still only in memory.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file->c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(error, "cannot write " + file->string());
  }
}

std::optional<std::filesystem::path> FileStore::locate(std::string_view url_path) const {
  auto file = place_of(root_, url_path);
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
  return file;
}

bool FileStore::remove(std::string_view url_path) const {
  auto file = place_of(root_, url_path);
  if (!file) return true;
  std::error_code ec;
  // A file already gone sets no error and so counts as removed.
  std::filesystem::remove(*file, ec);
  return !ec;
}

std::int64_t UploadRepository::bytes_of(const std::string& user_id) {
  std::int64_t bytes = 0;
  // SUM over no rows is NULL, hence the COALESCE for a user without uploads.
  db_.query("SELECT COALESCE(SUM(bytes), 0) FROM uploads WHERE user_id = ?", {user_id},
            [&](const Row& row) { bytes = row.integer(0); });
  return bytes;
}

void UploadRepository::record(const std::string& path, const std::string& user_id,
                              std::int64_t bytes) {
  db_.execute("INSERT INTO uploads (path, user_id, bytes, created_at) VALUES (?, ?, ?, ?)",
              {path, user_id, bytes, iso_now()});
}

void UploadRepository::forget(const std::string& path) {
  db_.execute("DELETE FROM uploads WHERE path = ?", {path});
}

}  // namespace ternova::service::store

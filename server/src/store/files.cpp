#include "store/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

FileStore::FileStore(std::filesystem::path root) : root_(std::move(root)) {
  std::filesystem::create_directories(root_);
}

std::string FileStore::save(std::string_view category, std::string_view extension, std::string_view data) {
  auto directory = root_ / std::string(category);
  std::filesystem::create_directories(directory);
  auto name = crypto::random_uuid() + "." + std::string(extension);
  auto temporary = directory / (name + ".part");
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + temporary.string());
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    std::filesystem::remove(temporary);
    throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, directory / name);
  return "/files/" + std::string(category) + "/" + name;
}

std::optional<std::filesystem::path> FileStore::locate(std::string_view url_path) const {
  static const std::regex pattern(
      R"(^/files/([a-z]+)/([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.(png|jpg|gif|webp))$)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(url_path.begin(), url_path.end(), match, pattern)) return std::nullopt;
  auto file = root_ / match[1].str() / match[2].str();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

bool FileStore::remove(std::string_view url_path) const {
  std::error_code ec;
  if (auto file = locate(url_path)) std::filesystem::remove(*file, ec);
  return !ec;
}

std::int64_t UploadRepository::bytes_of(const std::string& user_id) {
  std::int64_t bytes = 0;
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

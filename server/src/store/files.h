// Uploaded files under DATA/files/<category>/<random name>.<ext>, served at /files/….
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ternova::service::store {

class FileStore {
 public:
  explicit FileStore(std::filesystem::path root);
  // Writes `data` durably under a server-chosen name; returns its path below /files/.
  std::string save(std::string_view category, std::string_view extension, std::string_view data);
  // The file on disk for a path below /files/, only for names this store could have made.
  std::optional<std::filesystem::path> locate(std::string_view url_path) const;

 private:
  std::filesystem::path root_;
};

}  // namespace ternova::service::store

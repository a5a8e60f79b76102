// Files served from disk: the portal's build output (with the single-page fallback) and
// uploaded files.
#pragma once

#include <filesystem>
#include <optional>

#include "http/message.h"

namespace ternova::service::http {

std::string content_type_for(const std::filesystem::path& file);
// The file's bytes with its content type; nullopt when it cannot be read.
std::optional<Response> file_response(const std::filesystem::path& file, std::string cache_control);

class PortalSite {
 public:
  explicit PortalSite(std::filesystem::path root);
  // A file of the build output, else index.html for paths that name no file (routes of the
  // single-page application), else 404.
  Response serve(const Request& request) const;

 private:
  std::filesystem::path root_;
};

}  // namespace ternova::service::http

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
  // `service_url` is where the portal reaches the API, the live channel, uploaded pictures and
  // the sign-in script; its pages may load from there and from their own origin only.
  PortalSite(std::filesystem::path root, const std::string& service_url);
  // A file of the build output, else index.html for paths that name no file (routes of the
  // single-page application), else 404.
  Response serve(const Request& request) const;

 private:
  Response with_policy(Response response) const;

  std::filesystem::path root_;
  std::string security_policy_;
};

}  // namespace ternova::service::http

// A running service on a free port with a temporary data folder, and a small HTTP client.
#pragma once

#include <utility>

#include <boost/beast/http/verb.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service.h"

namespace ternova::service::testing {

using Json = nlohmann::json;
using boost::beast::http::verb;

inline constexpr const char* kWebClient = "test-web.apps.local";
inline constexpr const char* kDesktopClient = "test-desktop.apps.local";
inline constexpr const char* kDesktopSecret = "test-desktop-secret";

struct HttpResult {
  unsigned status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  Json json() const { return Json::parse(body, nullptr, false); }
  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

HttpResult http_request(unsigned short port, verb method, const std::string& target, const std::string& body = "",
                        const Headers& headers = {});
// Sends raw bytes and reads one answer; for requests a normal client would not build.
HttpResult raw_request(unsigned short port, const std::string& bytes);
// Both requests give up (throwing) when no answer came within this time.
inline constexpr std::chrono::seconds kAnswerDeadline{10};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The service in this process, seeded with the demo clinic and the development identity.
class TestService {
 public:
  explicit TestService(std::optional<std::filesystem::path> portal_dir = std::nullopt,
                       const std::function<void(ServiceConfig&)>& adjust = {});
  unsigned short port() const { return service_->port(); }
  const std::filesystem::path& data_dir() const { return data_.path(); }
  Service& service() { return *service_; }

  HttpResult get(const std::string& target, const Headers& headers = {}) {
    return http_request(port(), verb::get, target, "", headers);
  }
  HttpResult post_json(const std::string& target, const Json& body, const Headers& headers = {});
  // An ID token the development provider issues for `email` to the web client.
  std::string id_token(const std::string& email);
  // Signs in through POST /api/v1/auth/google; the token answer.
  Json sign_in(const std::string& email);

 private:
  TempDir data_;
  std::unique_ptr<Service> service_;
};

Headers bearer(const std::string& access_token, const std::string& provider_id = "");
std::string multipart_body(const std::string& boundary, const std::string& filename, const std::string& type,
                           const std::string& data);

}  // namespace ternova::service::testing

#include "oauth/http_client.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

#include "oauth/ca_bundle.h"

namespace ternova::shell::oauth {
namespace {

constexpr long kConnectTimeoutSeconds = 30;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

std::optional<std::string> global_init_error() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code == CURLE_OK) return std::nullopt;
  return std::string(curl_easy_strerror(code));
}

}  // namespace

Result<HttpAnswer> post_form(const std::string& url, std::string_view form_body) {
  if (auto error = global_init_error()) return Failure{*error};
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return Failure{"curl_easy_init failed"};

  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list(headers);
  // Without this, curl would wait for a "100 Continue" that small servers never send.
  if (headers != nullptr) headers = curl_slist_append(headers, "Expect:");
  if (headers == nullptr) return Failure{"curl_slist_append failed"};

  const std::string_view certificates = embedded_root_certificates();
  curl_blob ca_blob{const_cast<char*>(certificates.data()), certificates.size(), CURL_BLOB_NOCOPY};
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  HttpAnswer answer;

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &ca_blob);
  curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body.size()));
  curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, std::string(form_body).c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);

  const CURLcode code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  if (code == CURLE_OK) return answer;

  std::string error_text = error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                                   : std::string(curl_easy_strerror(code));
  if (answer.status == 0) return Failure{std::move(error_text)};
  answer.body_error = std::move(error_text);
  return answer;
}

}  // namespace ternova::shell::oauth

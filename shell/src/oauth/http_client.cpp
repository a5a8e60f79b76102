/*
 * Sends one blocking form POST through libcurl and sorts the outcome into an answer or a failure.
 * Each call has its own handle, headers and buffers; only the one-time curl set-up is shared.
 * append_body() collects the answer and enforces the size limit as bytes arrive. After the
 * transfer the status decides where an error goes: without one the call fails, with one the text
 * goes into body_error.
 */
#include "oauth/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "oauth/ca_bundle.h"

namespace ternova::shell::oauth {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Refers to the answer's own string, so the answer must stay in place during the transfer.
struct Body {
  std::string& text;
  std::size_t limit;
  bool too_large = false;
};

// Returning less than was given makes curl stop the transfer with a write error.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto& body = *static_cast<Body*>(target);
  const std::size_t bytes = size * count;
  // The stored text never exceeds the limit, so the subtraction cannot wrap. With limit 10 and 8
  // bytes stored, 2 more fit and 3 are refused.
  if (bytes > body.limit - body.text.size()) {
    // curl reports just a write error for this; the flag lets post_form() name the real cause.
    body.too_large = true;
    return 0;
  }
  body.text.append(data, bytes);
  return bytes;
}

std::string duration_text(std::chrono::milliseconds limit) {
  // 30000 reads as "30 giây", 1500 as "1500 mili giây".
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " giây";
  return std::to_string(limit.count()) + " mili giây";
}

std::optional<std::string> global_init_error() {
  // A local static is initialised once even with several threads calling; a failure is kept too
  // and returned to later calls.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code == CURLE_OK) return std::nullopt;
  return std::string(curl_easy_strerror(code));
}

}  // namespace

std::string connect_timeout_text(std::chrono::milliseconds limit) {
  return "không kết nối được tới máy chủ trong " + duration_text(limit);
}

std::string total_timeout_text(std::chrono::milliseconds limit) {
  return "máy chủ không trả lời xong trong " + duration_text(limit);
}

std::string body_too_large_text(std::size_t limit) {
  return "phản hồi của máy chủ dài quá " + std::to_string(limit) + " byte";
}

Result<HttpAnswer> post_form(const std::string& url, std::string_view form_body,
                             const HttpLimits& limits) {
  if (auto error = global_init_error()) return Failure{*error};
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return Failure{"curl_easy_init failed"};

  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  // Takes ownership before the second append: that call returns the same head, or null with the
  // old list still to be freed.
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list(headers);
  // Without this, curl would wait for a "100 Continue" that small servers never send.
  if (headers != nullptr) headers = curl_slist_append(headers, "Expect:");
  if (headers == nullptr) return Failure{"curl_slist_append failed"};

  const std::string_view certificates = embedded_root_certificates();
  // With NOCOPY curl reads the certificates in place, so they must stay valid until the transfer
  // ends.
  curl_blob ca_blob{const_cast<char*>(certificates.data()), certificates.size(), CURL_BLOB_NOCOPY};
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  HttpAnswer answer;
  Body body{answer.body, limits.max_body_bytes};

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for timeouts, which do not suit a program with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &ca_blob);
  // Clears curl's default certificate directory, leaving the embedded roots as the source.
  curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // Must be set before COPYPOSTFIELDS, which otherwise measures the body up to its first zero
  // byte.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body.size()));
  // The string is a temporary, so curl has to make its own copy.
  curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, std::string(form_body).c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

  const CURLcode code = curl_easy_perform(handle);
  // Read even after an error, since the status may have arrived before the body failed.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  if (code == CURLE_OK) return answer;

  std::string error_text;
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected = 0;
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
    // A connect time of 0 means no connection was made. The total limit also covers connecting, so
    // the smaller one was met: 30 s and 10 s report 10 s.
    error_text = connected == 0 ? connect_timeout_text(std::min(limits.connect, limits.total))
                                : total_timeout_text(limits.total);
  } else if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    error_text = body_too_large_text(limits.max_body_bytes);
  } else {
    error_text = error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                         : std::string(curl_easy_strerror(code));
  }
  if (answer.status == 0) return Failure{std::move(error_text)};
  // Whatever arrived before the error is still in answer.body, so check body_error before using
  // it.
  answer.body_error = std::move(error_text);
  return answer;
}

}  // namespace ternova::shell::oauth

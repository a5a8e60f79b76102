#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "oauth/result.h"

namespace ternova::shell::oauth {

/// An answer that arrived: its status, and its body or why the body could not be read.
struct HttpAnswer {
  long status = 0;
  std::string body;
  std::optional<std::string> body_error;
};

/// How long one request may take and how much it may bring back.
struct HttpLimits {
  std::chrono::milliseconds connect{30'000};
  /// From the start of the request to the last byte of the answer.
  std::chrono::milliseconds total{60'000};
  std::size_t max_body_bytes = 1024 * 1024;
};

/// POSTs a form body. Trusts only the root certificates embedded at build time. A limit met
/// before any answer arrived, or any other failure then, is a failure with its text; met
/// while the body arrives, it is the answer's body error.
Result<HttpAnswer> post_form(const std::string& url, std::string_view form_body,
                             const HttpLimits& limits = {});

/// Texts of the limits met, in the words the user reads.
std::string connect_timeout_text(std::chrono::milliseconds limit);
std::string total_timeout_text(std::chrono::milliseconds limit);
std::string body_too_large_text(std::size_t limit);

}  // namespace ternova::shell::oauth

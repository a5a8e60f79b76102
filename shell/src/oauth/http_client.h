#pragma once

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

/// POSTs a form body. Trusts only the root certificates embedded at build time; gives up
/// connecting after 30 seconds and never times out a started answer. A failure before any
/// answer arrived carries the client's error text.
Result<HttpAnswer> post_form(const std::string& url, std::string_view form_body);

}  // namespace ternova::shell::oauth

#pragma once

#include <map>
#include <string>
#include <string_view>

#include "oauth/result.h"

namespace ternova::shell::oauth {

/// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex digits).
std::string url_encode(std::string_view text);

/// URL-safe Base64 (RFC 4648 section 5) without "=" padding.
std::string base64url_encode(std::string_view bytes);

/// Escapes & < > " ' so the text can sit inside HTML as text.
std::string html_escape(std::string_view text);

/// Replaces every invalid UTF-8 sequence with U+FFFD, so texts from the network are safe
/// to hand to JSON writers and pages.
std::string to_valid_utf8(std::string_view bytes);

/// Decodes form data (percent escapes and "+"), last value winning for a repeated name.
/// Values are made valid UTF-8.
std::map<std::string, std::string> decode_form(std::string_view query);

/// The query of "http://127.0.0.1" followed by a request target, or the reason the
/// resulting URL is not valid.
Result<std::string> redirect_query(std::string_view request_target);

}  // namespace ternova::shell::oauth

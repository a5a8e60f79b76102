#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "oauth/result.h"

namespace ternova::shell::oauth {

/// `byte_count` bytes from the operating system's secure random source, as URL-safe
/// unpadded Base64.
Result<std::string> random_token(std::size_t byte_count);

/// The S256 code challenge of a PKCE code verifier: Base64url(SHA-256(verifier)).
std::string code_challenge(std::string_view code_verifier);

}  // namespace ternova::shell::oauth

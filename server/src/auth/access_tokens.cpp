/*
 * Puts a user id into a signed, expiring token and gets it back out, leaving the HMAC and time
 * checks to the jwt functions.
 */
#include "auth/access_tokens.h"

#include "auth/jwt.h"

namespace ternova::service::auth {

namespace {
constexpr const char* kTokenType = "access";
}

std::string AccessTokens::issue(const std::string& user_id, std::int64_t now) const {
  return jwt::sign_hs256({{"sub", user_id},
                          {"typ", kTokenType},
                          {"iat", now},
                          {"exp", now + lifetime_seconds_},
                          {"jti", crypto::random_token(12)}},
                         secret_);
}

std::optional<std::string> AccessTokens::verify(std::string_view token, std::int64_t now) const {
  auto claims = jwt::verify_hs256(token, secret_, now);
  // A missing claim reads as null here, so it fails the comparison like a wrong value.
  if (!claims || (*claims)["typ"] != kTokenType || !(*claims)["sub"].is_string()) return std::nullopt;
  return (*claims)["sub"].get<std::string>();
}

std::optional<std::string_view> bearer_token(std::string_view authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  // With <=, a header holding the scheme and nothing after it is refused.
  if (authorization.size() <= kBearer.size() || !authorization.starts_with(kBearer))
    return std::nullopt;
  return authorization.substr(kBearer.size());
}

}  // namespace ternova::service::auth

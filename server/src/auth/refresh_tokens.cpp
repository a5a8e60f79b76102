/*
 * Makes a random first token, then derives a successor from the presented one by HMAC-SHA256 under
 * secret_.
 */
#include "auth/refresh_tokens.h"

#include "auth/crypto.h"

namespace ternova::service::auth {

std::string RefreshTokens::first() { return crypto::random_token(32); }

std::string RefreshTokens::successor_of(std::string_view presented) const {
  return crypto::base64url_encode(crypto::hmac_sha256(secret_, presented));
}

}  // namespace ternova::service::auth

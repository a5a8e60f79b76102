// Compact JSON Web Tokens: our own HS256 access tokens and RS256 ID tokens.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "auth/crypto.h"

namespace ternova::service::jwt {

using Json = nlohmann::json;

std::int64_t unix_now();

std::string sign_hs256(const Json& claims, std::string_view secret);
std::optional<std::string> sign_rs256(const Json& claims, EVP_PKEY* key, std::string_view kid);

struct Parsed {
  Json header;
  Json claims;
  std::string signing_input;
  std::string signature;
};
// Splits and decodes a compact token; nothing is verified yet.
std::optional<Parsed> parse(std::string_view token);

// Verifies an HS256 token signed with `secret` and not expired at `now`.
std::optional<Json> verify_hs256(std::string_view token, std::string_view secret, std::int64_t now);

// A trusted signer of ID tokens: its public key decides the algorithm (RS256 for RSA keys).
struct TrustedKey {
  std::string kid;
  std::shared_ptr<EVP_PKEY> key;
  std::set<std::string> issuers;
};

class IdTokenVerifier {
 public:
  void add_key(TrustedKey key);
  void set_audiences(std::set<std::string> audiences) { audiences_ = std::move(audiences); }
  // Reads a JWKS document (for instance Google's published keys) trusted for `issuers`.
  bool add_jwks(const Json& jwks, const std::set<std::string>& issuers);

  struct Result {
    std::optional<Json> claims;
    std::string error;  // English, for the log
  };
  Result verify(std::string_view token, std::int64_t now) const;

 private:
  std::vector<TrustedKey> keys_;
  std::set<std::string> audiences_;
};

}  // namespace ternova::service::jwt

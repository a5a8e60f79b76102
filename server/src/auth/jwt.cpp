/*
 * Builds and checks JSON Web Tokens. Signing joins the encoded header and claims with a dot and
 * appends a signature over exactly that text; parse takes such a token apart without judging it,
 * and the two verify functions decide whether it holds. HS256 tokens are checked against one
 * shared secret, while IdTokenVerifier tries RSA keys collected beforehand through add_key and
 * add_jwks, each tied to its own issuers. Claims are examined only after the signature has
 * matched.
 */
#include "auth/jwt.h"

namespace ternova::service::jwt {

namespace {

// Applied to "iat" and "nbf" everywhere, but to "exp" only for ID tokens; verify_hs256 allows no
// grace after expiry.
constexpr std::int64_t kClockSkewSeconds = 60;

std::string encode_part(const Json& value) { return crypto::base64url_encode(value.dump()); }

// A text member of a token header or key; empty when missing or of another type, so a forged
// value is refused like any other instead of throwing.
std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "iat" and "nbf", when present, must be numbers no later than now (give or take the skew):
// a token from the future was made with a wrong clock or for later use, and is not valid yet.
bool valid_from(const Json& claims, std::int64_t now) {
  for (const char* key : {"iat", "nbf"}) {
    auto it = claims.find(key);
    if (it == claims.end()) continue;
    // With now at 1000, an "iat" of 1060 still passes and 1061 is refused.
    if (!it->is_number() || it->get<double>() > static_cast<double>(now + kClockSkewSeconds)) return false;
  }
  return true;
}

}  // namespace

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string sign_hs256(const Json& claims, std::string_view secret) {
  std::string input = encode_part({{"alg", "HS256"}, {"typ", "JWT"}}) + "." + encode_part(claims);
  return input + "." + crypto::base64url_encode(crypto::hmac_sha256(secret, input));
}

// The kid in the header tells a verifier which published key to try.
std::optional<std::string> sign_rs256(const Json& claims, EVP_PKEY* key, std::string_view kid) {
  std::string input = encode_part({{"alg", "RS256"}, {"kid", kid}, {"typ", "JWT"}}) + "." +
                      encode_part(claims);
  auto signature = crypto::rs256_sign(key, input);
  if (!signature) return std::nullopt;
  return input + "." + crypto::base64url_encode(*signature);
}

std::optional<Parsed> parse(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  // Exactly two dots are allowed, so a token with more or fewer than three parts is refused.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto header = crypto::base64url_decode(token.substr(0, first));
  auto claims = crypto::base64url_decode(token.substr(first + 1, second - first - 1));
  auto signature = crypto::base64url_decode(token.substr(second + 1));
  if (!header || !claims || !signature) return std::nullopt;
  Parsed parsed;
  // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
  // fails the check below.
  parsed.header = Json::parse(*header, nullptr, false);
  parsed.claims = Json::parse(*claims, nullptr, false);
  if (!parsed.header.is_object() || !parsed.claims.is_object()) return std::nullopt;
  // The signature covers the encoded text as received. Encoding the parsed JSON again could give
  // other bytes and break verification.
  parsed.signing_input = std::string(token.substr(0, second));
  parsed.signature = std::move(*signature);
  return parsed;
}

std::optional<Json> verify_hs256(std::string_view token, std::string_view secret, std::int64_t now) {
  auto parsed = parse(token);
  // The algorithm is fixed by the caller's choice of function, so a token cannot select another
  // one through its header.
  if (!parsed || text_of(parsed->header, "alg") != "HS256") return std::nullopt;
  if (!crypto::constant_time_equal(crypto::hmac_sha256(secret, parsed->signing_input), parsed->signature)) {
    return std::nullopt;
  }
  // A missing "exp" reads as null and is refused, so a token without an expiry is never valid. One
  // whose "exp" equals now has already expired.
  const auto& exp = parsed->claims["exp"];
  if (!exp.is_number_integer() || exp.get<std::int64_t>() <= now) return std::nullopt;
  if (!valid_from(parsed->claims, now)) return std::nullopt;
  return std::move(parsed->claims);
}

void IdTokenVerifier::add_key(TrustedKey key) { keys_.push_back(std::move(key)); }

// Unusable entries, such as keys of another type, are skipped so that they don't spoil the rest of
// the set. The result is true when at least one key was added; new keys join those already held.
bool IdTokenVerifier::add_jwks(const Json& jwks, const std::set<std::string>& issuers) {
  if (!jwks.is_object() || !jwks.contains("keys") || !jwks["keys"].is_array()) return false;
  bool any = false;
  for (const auto& jwk : jwks["keys"]) {
    if (!jwk.is_object() || text_of(jwk, "kty") != "RSA" || !jwk.contains("n") ||
        !jwk.contains("e")) {
      continue;
    }
    // A component that is not text becomes an empty string, for which no key is built.
    auto key = crypto::rsa_public_key(text_of(jwk, "n"), text_of(jwk, "e"));
    if (!key) continue;
    keys_.push_back(
        {text_of(jwk, "kid"), std::shared_ptr<EVP_PKEY>(key.release(), EVP_PKEY_free), issuers});
    any = true;
  }
  return any;
}

IdTokenVerifier::Result IdTokenVerifier::verify(std::string_view token, std::int64_t now) const {
  auto parsed = parse(token);
  if (!parsed) return {std::nullopt, "malformed token"};
  // Every trusted key is an RSA key, so RS256 is the only algorithm a valid token can carry.
  if (text_of(parsed->header, "alg") != "RS256") return {std::nullopt, "unexpected algorithm"};
  std::string kid = text_of(parsed->header, "kid");
  const TrustedKey* signer = nullptr;
  for (const auto& key : keys_) {
    // A token without a kid is tried against all keys, one with a kid only against keys of that
    // id. The search goes on after a failed signature, so two keys may share an id.
    if ((kid.empty() || key.kid == kid) &&
        crypto::rs256_verify(key.key.get(), parsed->signing_input, parsed->signature)) {
      signer = &key;
      break;
    }
  }
  if (!signer) return {std::nullopt, "signature not from a trusted key"};
  Json& claims = parsed->claims;
  // The issuer must belong to the key that signed, so one provider's key cannot vouch for
  // another's users.
  if (!claims["iss"].is_string() || !signer->issuers.contains(claims["iss"].get<std::string>())) {
    return {std::nullopt, "untrusted issuer"};
  }
  bool audience_ok = false;
  if (claims["aud"].is_string()) {
    audience_ok = audiences_.contains(claims["aud"].get<std::string>());
  } else if (claims["aud"].is_array()) {
    // One known audience in the list is enough.
    for (const auto& aud : claims["aud"]) {
      if (aud.is_string() && audiences_.contains(aud.get<std::string>())) audience_ok = true;
    }
  }
  if (!audience_ok) return {std::nullopt, "wrong audience"};
  // An "exp" of 1000 is accepted up to 1059 and refused from 1060.
  if (!claims["exp"].is_number() || claims["exp"].get<double>() + kClockSkewSeconds <= static_cast<double>(now)) {
    return {std::nullopt, "expired"};
  }
  if (!valid_from(claims, now)) return {std::nullopt, "not valid yet"};
  if (!claims["email"].is_string() || claims["email"].get<std::string>().empty()) {
    return {std::nullopt, "no e-mail"};
  }
  // The claim may be absent, but when present it must be true, either as a boolean or as the text
  // "true".
  if (claims.contains("email_verified") && claims["email_verified"] != true &&
      claims["email_verified"] != "true") {
    return {std::nullopt, "e-mail not verified"};
  }
  return {claims, {}};
}

}  // namespace ternova::service::jwt

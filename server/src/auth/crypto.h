// Small wrappers over OpenSSL: randomness, hashes, Base64url and RSA keys for JWT.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ternova::service::crypto {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

std::string random_bytes(std::size_t count);
// URL-safe random text carrying `bytes` bytes of entropy.
std::string random_token(std::size_t bytes = 32);
std::string random_uuid();

std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
bool constant_time_equal(std::string_view a, std::string_view b);

std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);

Pkey generate_rsa_key(int bits = 2048);
std::string private_key_pem(EVP_PKEY* key);
Pkey private_key_from_pem(std::string_view pem);
// Builds a public RSA key from the Base64url modulus and exponent of a JWK.
Pkey rsa_public_key(std::string_view n_b64url, std::string_view e_b64url);
// Base64url modulus and exponent of an RSA key, for publishing it as a JWK.
std::pair<std::string, std::string> rsa_public_components(EVP_PKEY* key);

std::optional<std::string> rs256_sign(EVP_PKEY* key, std::string_view data);
bool rs256_verify(EVP_PKEY* key, std::string_view data, std::string_view signature);

}  // namespace ternova::service::crypto

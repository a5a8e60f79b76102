/*
 * Makes the random tokens and hashed challenges of a PKCE exchange with OpenSSL: raw bytes are
 * generated or digested in a local buffer, then encoded as Base64url text. Generating can fail and
 * reports through Result; hashing returns a plain string.
 */
#include "oauth/pkce.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <vector>

#include "oauth/encoding.h"

namespace ternova::shell::oauth {

Result<std::string> random_token(std::size_t byte_count) {
  std::vector<unsigned char> bytes(byte_count);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::array<char, 256> reason{};
    ERR_error_string_n(ERR_get_error(), reason.data(), reason.size());
    return Failure{std::string("Không tạo được số ngẫu nhiên an toàn: ") + reason.data()};
  }
  return base64url_encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string code_challenge(std::string_view code_verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code_verifier.data()), code_verifier.size(),
         digest.data());
  // Encodes the 32 raw digest bytes, not their hex form, which gives 43 characters without
  // padding.
  return base64url_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace ternova::shell::oauth

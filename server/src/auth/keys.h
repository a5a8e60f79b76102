// Secrets kept in the data folder, created on first start and readable only by the owner.
#pragma once

#include <filesystem>
#include <string>

#include "auth/crypto.h"

namespace ternova::service::auth {

// 32 random bytes kept in `file`: a key of this service alone (access tokens, refresh tokens).
std::string load_or_create_secret(const std::filesystem::path& file);
// An RSA private key kept as PEM in `file`; signs the development ID tokens.
crypto::Pkey load_or_create_rsa_key(const std::filesystem::path& file);

}  // namespace ternova::service::auth

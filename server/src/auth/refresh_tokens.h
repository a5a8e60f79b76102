// Refresh tokens as clients hold them. Only their hashes are stored; a successor is derived
// from the token it replaces with a key of this service, so the same presented token always
// yields the same successor and no token is kept in clear to answer it twice.
#pragma once

#include <string>
#include <string_view>

namespace ternova::service::auth {

class RefreshTokens {
 public:
  explicit RefreshTokens(std::string secret) : secret_(std::move(secret)) {}
  // The first token of a new session: random.
  static std::string first();
  // Unpredictable without the key, so an old token alone reveals nothing of what followed it.
  std::string successor_of(std::string_view presented) const;

 private:
  std::string secret_;
};

}  // namespace ternova::service::auth

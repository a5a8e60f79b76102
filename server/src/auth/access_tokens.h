// Short-lived access tokens: HS256 JWTs signed with a secret of this service alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ternova::service::auth {

class AccessTokens {
 public:
  static constexpr std::int64_t kLifetimeSeconds = 15 * 60;

  explicit AccessTokens(std::string secret, std::int64_t lifetime_seconds = kLifetimeSeconds)
      : secret_(std::move(secret)), lifetime_seconds_(lifetime_seconds) {}
  std::string issue(const std::string& user_id, std::int64_t now) const;
  // The user id of a valid token that has not expired at `now`.
  std::optional<std::string> verify(std::string_view token, std::int64_t now) const;

 private:
  std::string secret_;
  std::int64_t lifetime_seconds_;
};

// The token of an "Authorization: Bearer <token>" value; nullopt for any other value.
std::optional<std::string_view> bearer_token(std::string_view authorization);

}  // namespace ternova::service::auth

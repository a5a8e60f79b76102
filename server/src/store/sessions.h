// Refresh-token sessions. Each sign-in starts a family; every refresh retires the presented
// token and issues the next one in the same family. Only SHA-256 hashes are stored.
#pragma once

#include <optional>
#include <string>

#include "store/database.h"

namespace ternova::service::store {

struct RefreshToken {
  std::string id;
  std::string family_id;
  std::string user_id;
  std::string expires_at;
  std::string used_at;  // empty while the token is live
  bool used = false;
  bool revoked = false;
};

class SessionRepository {
 public:
  explicit SessionRepository(Database& db) : db_(db) {}
  void insert(const std::string& family_id, const std::string& user_id, const std::string& token_hash,
              const std::string& expires_at);
  std::optional<RefreshToken> find_by_hash(const std::string& token_hash);
  // Retires a live token and stores its successor in the same family, at once; false when it
  // was already used or revoked (a concurrent refresh won).
  bool rotate(const RefreshToken& retired, const std::string& successor_hash, const std::string& expires_at);
  void revoke_family(const std::string& family_id);
  void revoke_user(const std::string& user_id);

 private:
  Database& db_;
};

}  // namespace ternova::service::store

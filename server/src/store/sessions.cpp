/*
 * Stores refresh tokens as rows that share a family id and are looked up by hash. A token found by
 * its hash can be handed to rotate, which marks it used and inserts its successor, while
 * revocation marks a whole family or all of a user's tokens. Rows are marked rather than deleted,
 * so a spent token can still be found and recognised as such.
 */
#include "store/sessions.h"

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

void SessionRepository::insert(const std::string& family_id, const std::string& user_id,
                               const std::string& token_hash, const std::string& expires_at) {
  db_.execute(
      R"sql(INSERT INTO refresh_tokens (id, family_id, user_id, token_hash, created_at, expires_at)
      VALUES (?, ?, ?, ?, ?, ?))sql",
      {crypto::random_uuid(), family_id, user_id, token_hash, iso_now(), expires_at});
}

// Used, revoked and expired tokens are returned too, so the caller has to check the flags and
// expires_at.
std::optional<RefreshToken> SessionRepository::find_by_hash(const std::string& token_hash) {
  std::optional<RefreshToken> token;
  db_.query(
      R"sql(SELECT id, family_id, user_id, expires_at, used_at, revoked_at IS NOT NULL
      FROM refresh_tokens
      WHERE token_hash = ?)sql",
      {token_hash}, [&](const Row& row) {
        auto used_at = row.optional_text(4);
        token = RefreshToken{row.text(0), row.text(1), row.text(2), row.text(3), used_at.value_or(""),
                             used_at.has_value(), row.integer(5) != 0};
      });
  return token;
}

bool SessionRepository::rotate(const RefreshToken& retired, const std::string& successor_hash,
                               const std::string& expires_at) {
  return db_.transaction([&] {
    // The conditions test again, at the moment of writing, that the token is live. If two
    // refreshes present the same token, the first changes one row; the second changes none and
    // stores no successor.
    db_.execute(
        "UPDATE refresh_tokens SET used_at = ? WHERE id = ? AND used_at IS NULL AND revoked_at IS NULL",
        {iso_now(), retired.id});
    if (db_.changes() != 1) return false;
    insert(retired.family_id, retired.user_id, successor_hash, expires_at);
    return true;
  });
}

void SessionRepository::revoke_family(const std::string& family_id) {
  // Tokens revoked earlier keep their original revoked_at.
  db_.execute("UPDATE refresh_tokens SET revoked_at = ? WHERE family_id = ? AND revoked_at IS NULL",
              {iso_now(), family_id});
}

void SessionRepository::revoke_user(const std::string& user_id) {
  db_.execute("UPDATE refresh_tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL",
              {iso_now(), user_id});
}

}  // namespace ternova::service::store

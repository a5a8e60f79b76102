/*
 * Reads and writes rows of the users table with bound parameters. Both lookups hand their SELECT
 * to one shared reader that maps columns by position, so the column order of the two statements
 * must stay in step with the User struct. Inserts and updates stamp their times with the store's
 * own clock text.
 */
#include "store/users.h"

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

std::optional<User> UserRepository::find_where(const char* sql, const std::string& key) {
  std::optional<User> user;
  db_.query(sql, {key}, [&](const Row& row) {
    user = User{row.text(0), row.text(1), row.text(2), row.optional_text(3), row.optional_text(4)};
  });
  // Still empty when no row came; if several did, the last one read is returned.
  return user;
}

std::optional<User> UserRepository::find(const std::string& id) {
  return find_where("SELECT id, email, full_name, phone, avatar_url FROM users WHERE id = ?", id);
}

std::optional<User> UserRepository::find_by_email(const std::string& email) {
  return find_where("SELECT id, email, full_name, phone, avatar_url FROM users WHERE email = ?", email);
}

User UserRepository::create(const std::string& email, const std::string& full_name,
                            const std::optional<std::string>& avatar_url,
                            const std::optional<std::string>& phone, const std::optional<std::string>& id) {
  // Built before the insert, so the caller gets the very id that is stored, whether passed in or
  // newly drawn.
  User user{id.value_or(crypto::random_uuid()), email, full_name, phone, avatar_url};
  // One reading of the clock, so created_at and updated_at start out equal.
  auto now = iso_now();
  db_.execute(
      R"sql(INSERT INTO users (id, email, full_name, phone, avatar_url, created_at, updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?))sql",
      {user.id, email, full_name, optional(phone), optional(avatar_url), now, now});
  return user;
}

void UserRepository::update_name(const std::string& id, const std::string& full_name) {
  db_.execute("UPDATE users SET full_name = ?, updated_at = ? WHERE id = ?", {full_name, iso_now(), id});
}

void UserRepository::update_avatar(const std::string& id, const std::string& avatar_url) {
  db_.execute("UPDATE users SET avatar_url = ?, updated_at = ? WHERE id = ?", {avatar_url, iso_now(), id});
}

}  // namespace ternova::service::store

/*
 * Stores staff notifications as one row per user and clinic, and keeps the push tokens of each
 * user's devices. notify_clinic fans one message out to the clinic's staff, and the repository
 * then lists, counts and marks those rows for one user at a time. A NULL read_at means unread, and
 * the marking methods keep the first read time once it is set. Tokens are a separate path, in
 * which registering also trims the user's older ones.
 */
#include "store/notifications.h"

#include <charconv>

#include "store/time.h"

namespace ternova::service::store {

void notify_clinic(Database& db, const std::string& provider_id, const NewNotification& n,
                   const std::optional<std::string>& except_user) {
  // The SELECT yields one row per staff member, so a single statement writes all copies with the
  // same timestamp, and a clinic with no staff gets none. The first six values fill the SELECT
  // list and the last two the WHERE clause, so their order must follow the SQL.
  db.execute(
      "INSERT INTO notifications (user_id, provider_id, type, title, content, target_id, "
      "redirect_link, created_at) "
      "SELECT user_id, provider_id, ?, ?, ?, ?, ?, ? FROM provider_staff "
      "WHERE provider_id = ? AND user_id IS NOT COALESCE(?, '')",
      {n.type, n.title, n.content, optional(n.target_id), optional(n.redirect_link), iso_now(),
       provider_id, optional(except_user)});
}

std::vector<Notification> NotificationRepository::list(const std::string& user_id,
                                                       const std::string& provider_id,
                                                       bool unread_only) {
  std::vector<Notification> out;
  // The flag is bound as 0 or 1: with 0 the first half of the OR is true for every row, with 1
  // only unread rows pass. The limit applies after that filter, so an unread listing can reach
  // past the newest 100 notifications. Sorting by id also orders rows created in the same second.
  db_.query(
      "SELECT id, type, title, content, target_id, redirect_link, created_at, read_at IS NOT NULL "
      "FROM notifications WHERE user_id = ? AND provider_id = ? AND (? = 0 OR read_at IS NULL) "
      "ORDER BY id DESC LIMIT ?",
      {user_id, provider_id, static_cast<std::int64_t>(unread_only), kNotificationListLimit},
      [&](const Row& row) {
        out.push_back(
            {row.text(0),
             {row.text(1), row.text(2), row.text(3), row.optional_text(4), row.optional_text(5)},
             row.text(6),
             row.integer(7) != 0});
      });
  return out;
}

std::int64_t NotificationRepository::unread_count(const std::string& user_id,
                                                  const std::string& provider_id) {
  std::int64_t count = 0;
  // COUNT yields one row even when nothing matches. Unlike list, it has no cap, so it can exceed
  // the number of rows shown.
  db_.query(
      "SELECT COUNT(*) FROM notifications WHERE user_id = ? AND provider_id = ? AND read_at IS "
      "NULL",
      {user_id, provider_id}, [&](const Row& row) { count = row.integer(0); });
  return count;
}

bool NotificationRepository::mark_read(const std::string& user_id, const std::string& provider_id,
                                       const std::string& id) {
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  // Ids travel as text but are integers in the table, so the whole string must parse. "12a" stops
  // before the a, an empty string has no digits and an oversized number is out of range; all three
  // return false before any query.
  if (error != std::errc() || end != id.data() + id.size()) return false;
  bool found = false;
  db_.query("SELECT 1 FROM notifications WHERE id = ? AND user_id = ? AND provider_id = ?",
            {number, user_id, provider_id}, [&](const Row&) { found = true; });
  if (found) {
    // The SELECT has already tied the id to this user and clinic, so the id alone is enough here.
    // COALESCE keeps the earlier time when the row was read before, and the method still returns
    // true.
    db_.execute("UPDATE notifications SET read_at = COALESCE(read_at, ?) WHERE id = ?",
                {iso_now(), number});
  }
  return found;
}

void NotificationRepository::mark_all_read(const std::string& user_id,
                                           const std::string& provider_id) {
  db_.execute(
      "UPDATE notifications SET read_at = ? WHERE user_id = ? AND provider_id = ? AND read_at IS "
      "NULL",
      {iso_now(), user_id, provider_id});
}

void NotificationRepository::mark_target_read(const std::string& user_id, const std::string& provider_id,
                                              const std::string& type, const std::string& target_id) {
  // Rows without a target are left alone, since NULL never equals the bound target_id.
  db_.execute(
      "UPDATE notifications SET read_at = ? WHERE user_id = ? AND provider_id = ? AND read_at IS NULL "
      "AND type = ? AND target_id = ?",
      {iso_now(), user_id, provider_id, type, target_id});
}

void NotificationRepository::register_device(const std::string& user_id, const std::string& token,
                                             const std::string& platform) {
  db_.transaction([&] {
    // A known token is moved to the new user instead of failing on the primary key. This runs
    // before the trim so that the new token is counted: an eleventh registration leaves the ten
    // newest and deletes one.
    db_.execute(
        "INSERT INTO device_tokens (token, user_id, platform, registered_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (token) DO UPDATE SET user_id = excluded.user_id, platform = "
        "excluded.platform, "
        "registered_at = excluded.registered_at",
        {token, user_id, platform, iso_now()});
    // Same-second registrations keep their order through the rowid.
    db_.execute(
        "DELETE FROM device_tokens WHERE user_id = ? AND rowid NOT IN (SELECT rowid FROM "
        "device_tokens "
        "WHERE user_id = ? ORDER BY registered_at DESC, rowid DESC LIMIT ?)",
        {user_id, user_id, kDeviceTokensPerUser});
  });
}

void NotificationRepository::unregister_device(const std::string& user_id,
                                               const std::string& token) {
  // Matching the user as well leaves a token in place once somebody else has registered it.
  db_.execute("DELETE FROM device_tokens WHERE user_id = ? AND token = ?", {user_id, token});
}

std::vector<std::string> NotificationRepository::device_tokens(const std::string& user_id) {
  std::vector<std::string> out;
  db_.query("SELECT token FROM device_tokens WHERE user_id = ? ORDER BY registered_at, rowid",
            {user_id}, [&](const Row& row) { out.push_back(row.text(0)); });
  return out;
}

}  // namespace ternova::service::store

// What staff are told about in the bell (one list per user and clinic), and the push device
// tokens of each user's browsers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// Notifications are numbered by SQLite so that one statement can address a whole clinic's staff.
// A device token names one browser profile, so it belongs to whoever registered it last.
inline constexpr const char* kNotificationsSchema = R"sql(
CREATE TABLE notifications (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  target_id TEXT,
  redirect_link TEXT,
  created_at TEXT NOT NULL,
  read_at TEXT
);
CREATE INDEX notifications_inbox ON notifications (user_id, provider_id, id);
CREATE INDEX notifications_unread ON notifications (user_id, provider_id) WHERE read_at IS NULL;
CREATE TABLE device_tokens (
  token TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  registered_at TEXT NOT NULL
);
CREATE INDEX device_tokens_user ON device_tokens (user_id, registered_at);
)sql";

// The bell shows at most this many of the newest notifications.
inline constexpr std::int64_t kNotificationListLimit = 100;
// Browsers one user keeps registered; registering one more forgets the longest-registered.
inline constexpr std::int64_t kDeviceTokensPerUser = 10;

struct NewNotification {
  std::string type;  // BOOKING, CHAT, MEDICAL_RECORD, REMINDER, AI_CHECK…
  std::string title;
  std::string content;
  std::optional<std::string> target_id;
  std::optional<std::string> redirect_link;
};

struct Notification {
  std::string id;
  NewNotification fields;
  std::string created_at;
  bool read = false;
};

// Gives every member of the clinic the notification, except `except_user` (the one who caused
// it, who needs no news of their own action).
void notify_clinic(Database& db, const std::string& provider_id,
                   const NewNotification& notification,
                   const std::optional<std::string>& except_user = std::nullopt);

class NotificationRepository {
 public:
  explicit NotificationRepository(Database& db) : db_(db) {}

  // Newest first.
  std::vector<Notification> list(const std::string& user_id, const std::string& provider_id,
                                 bool unread_only);
  std::int64_t unread_count(const std::string& user_id, const std::string& provider_id);
  // False when the user has no such notification in that clinic.
  bool mark_read(const std::string& user_id, const std::string& provider_id, const std::string& id);
  void mark_all_read(const std::string& user_id, const std::string& provider_id);
  // Every notification of this type about `target_id` (a conversation's customer, say).
  void mark_target_read(const std::string& user_id, const std::string& provider_id, const std::string& type,
                        const std::string& target_id);

  void register_device(const std::string& user_id, const std::string& token,
                       const std::string& platform);
  void unregister_device(const std::string& user_id, const std::string& token);
  std::vector<std::string> device_tokens(const std::string& user_id);

 private:
  Database& db_;
};

}  // namespace ternova::service::store

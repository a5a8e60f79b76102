// What the owner's app received from the clinics: one list per customer record, newest first.
// The reference service has no real app to push to, so this is where a push arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

inline constexpr const char* kOwnerInboxSchema = R"sql(
CREATE TABLE owner_inbox (
  id INTEGER PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  reminder_id TEXT REFERENCES reminders(id) ON DELETE CASCADE,
  received_at TEXT NOT NULL
);
CREATE INDEX owner_inbox_customer ON owner_inbox (customer_id, id);
CREATE INDEX owner_inbox_reminder ON owner_inbox (reminder_id);
)sql";

// The newest messages a listing shows.
inline constexpr std::int64_t kOwnerInboxListLimit = 100;

struct InboxMessage {
  std::string type;  // REMINDER…
  std::string title;
  std::string body;
  std::optional<std::string> reminder_id;
  std::string received_at;
};

class OwnerInboxRepository {
 public:
  explicit OwnerInboxRepository(Database& db) : db_(db) {}
  void deliver(const std::string& customer_id, const InboxMessage& message);
  std::vector<InboxMessage> list(const std::string& customer_id);

 private:
  Database& db_;
};

}  // namespace ternova::service::store

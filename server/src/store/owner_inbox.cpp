/*
 * Writes messages to a customer's inbox table and reads back the newest ones.
 */
#include "store/owner_inbox.h"

namespace ternova::service::store {

void OwnerInboxRepository::deliver(const std::string& customer_id, const InboxMessage& m) {
  // The row number given by SQLite sets the order in list, whatever received_at the caller passes;
  // a message without a reminder stores NULL there.
  db_.execute(
      "INSERT INTO owner_inbox (customer_id, type, title, body, reminder_id, received_at) VALUES (?, ?, ?, ?, ?, ?)",
      {customer_id, m.type, m.title, m.body, optional(m.reminder_id), m.received_at});
}

std::vector<InboxMessage> OwnerInboxRepository::list(const std::string& customer_id) {
  std::vector<InboxMessage> out;
  db_.query("SELECT type, title, body, reminder_id, received_at FROM owner_inbox WHERE customer_id = ? "
            "ORDER BY id DESC LIMIT ?",
            {customer_id, kOwnerInboxListLimit}, [&](const Row& row) {
              out.push_back({row.text(0), row.text(1), row.text(2), row.optional_text(3), row.text(4)});
            });
  return out;
}

}  // namespace ternova::service::store

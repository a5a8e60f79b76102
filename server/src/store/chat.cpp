/*
 * Keeps the chat between clinics and customers in SQLite, together with the customers' online
 * state. Messages are read through one column list and one row mapper, shared by the clinic's
 * conversation overview and the single thread. Unread counts are not stored: they are counted from
 * customer messages without read_at, so add raises them and mark_read clears them.
 */
#include "store/chat.h"

namespace ternova::service::store {

namespace {

// The order must match the indexes in message_from, and the count below must follow any change:
// conversations reads its own extra columns from that index on.
constexpr const char* kMessageColumns =
    "m.id, m.provider_id, m.customer_id, m.sender_type, m.sender_user_id, m.message_type, m.ref_id, "
    "m.content, m.image_url, m.recalled, m.created_at";
constexpr int kMessageColumnCount = 11;

ChatMessage message_from(const Row& row) {
  ChatMessage m;
  m.id = row.text(0);
  m.provider_id = row.text(1);
  m.customer_id = row.text(2);
  m.sender_type = row.text(3);
  m.sender_user_id = row.optional_text(4);
  m.message_type = row.text(5);
  m.ref_id = row.optional_text(6);
  m.content = row.optional_text(7);
  m.image_url = row.optional_text(8);
  m.recalled = row.integer(9) != 0;
  m.created_at = row.text(10);
  return m;
}

}  // namespace

// ROW_NUMBER gives each customer's newest message the number 1, and the join keeps only that one.
// The unread subquery repeats the condition of the partial index chat_messages_unread, so SQLite
// can count from it. A customer without a presence row counts as offline.
std::vector<Conversation> ChatRepository::conversations(const std::string& provider_id) {
  std::vector<Conversation> out;
  db_.query(std::string("SELECT ") + kMessageColumns + R"sql(,
        c.full_name, c.phone, c.avatar_url, coalesce(p.online, 0),
        (SELECT COUNT(*) FROM chat_messages u WHERE u.customer_id = m.customer_id
           AND u.sender_type = 'CUSTOMER' AND u.read_at IS NULL AND u.recalled = 0)
      FROM (SELECT rowid AS message_rowid, ROW_NUMBER() OVER (
              PARTITION BY customer_id ORDER BY created_at DESC, rowid DESC) AS newest
            FROM chat_messages WHERE provider_id = ?) last
      JOIN chat_messages m ON m.rowid = last.message_rowid AND last.newest = 1
      JOIN customers c ON c.id = m.customer_id
      LEFT JOIN customer_presence p ON p.customer_id = m.customer_id
      ORDER BY m.created_at DESC, m.rowid DESC)sql",
            {provider_id}, [&](const Row& row) {
              Conversation c;
              c.last = message_from(row);
              c.customer_id = c.last.customer_id;
              c.customer_name = row.text(kMessageColumnCount);
              c.customer_phone = row.optional_text(kMessageColumnCount + 1);
              c.customer_avatar_url = row.optional_text(kMessageColumnCount + 2);
              c.customer_online = row.integer(kMessageColumnCount + 3) != 0;
              c.unread_count = row.integer(kMessageColumnCount + 4);
              out.push_back(std::move(c));
            });
  return out;
}

// The inner query picks the page from the newest end and the outer one turns it round for reading:
// with size 20, page 1 skips the 20 newest messages and returns the next 20, oldest first. The
// rowid is carried out as position to keep the order within one second.
std::vector<ChatMessage> ChatRepository::thread(const std::string& customer_id, std::int64_t page,
                                                std::int64_t size) {
  std::vector<ChatMessage> out;
  db_.query(std::string("SELECT * FROM (SELECT ") + kMessageColumns + R"sql(, m.rowid AS position
      FROM chat_messages m WHERE m.customer_id = ?
      ORDER BY m.created_at DESC, m.rowid DESC LIMIT ? OFFSET ?)
      ORDER BY created_at, position)sql",
            {customer_id, size, page * size}, [&](const Row& row) { out.push_back(message_from(row)); });
  return out;
}

// Messages read earlier keep their first read_at. Recalled ones are passed over, just as the
// unread count ignores them.
void ChatRepository::mark_read(const std::string& customer_id, const std::string& at) {
  db_.execute(R"sql(UPDATE chat_messages SET read_at = ?
      WHERE customer_id = ? AND sender_type = 'CUSTOMER' AND read_at IS NULL AND recalled = 0)sql",
              {at, customer_id});
}

// read_at is left out and so starts as NULL, which makes a new customer message unread.
void ChatRepository::add(const ChatMessage& m) {
  db_.execute(R"sql(INSERT INTO chat_messages (id, provider_id, customer_id, sender_type, sender_user_id,
        message_type, ref_id, content, image_url, recalled, created_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
              {m.id, m.provider_id, m.customer_id, m.sender_type, optional(m.sender_user_id), m.message_type,
               optional(m.ref_id), optional(m.content), optional(m.image_url),
               static_cast<std::int64_t>(m.recalled), m.created_at});
}

// customer_id is the primary key, so a repeated call overwrites the one row.
void ChatRepository::set_presence(const std::string& customer_id, bool online, const std::string& at) {
  db_.execute(R"sql(INSERT INTO customer_presence (customer_id, online, updated_at) VALUES (?, ?, ?)
      ON CONFLICT (customer_id) DO UPDATE SET online = excluded.online, updated_at = excluded.updated_at)sql",
              {customer_id, static_cast<std::int64_t>(online), at});
}

}  // namespace ternova::service::store

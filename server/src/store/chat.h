// Conversations between a clinic and its customers: the messages of each thread, what the
// clinic has read, and whether the customer has the owners' app open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// A customer belongs to one clinic, so the customer is the conversation's key. Messages are
// ordered by time, then by insertion for those stored within the same second.
inline constexpr const char* kChatSchema = R"sql(
CREATE TABLE chat_messages (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  sender_type TEXT NOT NULL CHECK (sender_type IN ('PROVIDER', 'CUSTOMER')),
  sender_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  message_type TEXT NOT NULL,
  ref_id TEXT,
  content TEXT,
  image_url TEXT,
  recalled INTEGER NOT NULL DEFAULT 0,
  read_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX chat_messages_thread ON chat_messages (customer_id, created_at);
CREATE INDEX chat_messages_clinic ON chat_messages (provider_id, customer_id);
CREATE INDEX chat_messages_unread ON chat_messages (customer_id)
  WHERE sender_type = 'CUSTOMER' AND read_at IS NULL AND recalled = 0;
CREATE TABLE customer_presence (
  customer_id TEXT PRIMARY KEY REFERENCES customers(id) ON DELETE CASCADE,
  online INTEGER NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

inline constexpr const char* kProviderSender = "PROVIDER";
inline constexpr const char* kCustomerSender = "CUSTOMER";
inline constexpr const char* kTextMessage = "TEXT";
inline constexpr const char* kImageMessage = "IMAGE";
inline constexpr const char* kAppointmentCard = "APPOINTMENT_CARD";
inline constexpr const char* kReminderCard = "REMINDER_CARD";

struct ChatMessage {
  std::string id;
  std::string provider_id;
  std::string customer_id;
  std::string sender_type;
  std::optional<std::string> sender_user_id;
  std::string message_type = kTextMessage;
  std::optional<std::string> ref_id, content, image_url;
  bool recalled = false;
  std::string created_at;
};

struct Conversation {
  std::string customer_id;
  std::string customer_name;
  std::optional<std::string> customer_phone, customer_avatar_url;
  ChatMessage last;
  std::int64_t unread_count = 0;
  bool customer_online = false;
};

class ChatRepository {
 public:
  explicit ChatRepository(Database& db) : db_(db) {}

  // The clinic's customers that have at least one message, latest conversation first.
  std::vector<Conversation> conversations(const std::string& provider_id);
  // One page of a thread counted back from its newest message, oldest first within the page.
  std::vector<ChatMessage> thread(const std::string& customer_id, std::int64_t page, std::int64_t size);
  // Marks every customer message of the thread as read by the clinic.
  void mark_read(const std::string& customer_id, const std::string& at);
  void add(const ChatMessage& message);
  void set_presence(const std::string& customer_id, bool online, const std::string& at);

 private:
  Database& db_;
};

}  // namespace ternova::service::store

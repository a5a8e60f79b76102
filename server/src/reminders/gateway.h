// The one way out for text messages (SMS and Zalo). A real gateway implements MessageGateway
// and is built in Service (see README: "Reminders"); the only one here keeps each message as a
// text file in the data folder's outbox.
#pragma once

#include <filesystem>
#include <string>

namespace ternova::service::reminders {

struct TextMessage {
  // Unique per message and the same when a message is handed over again: a gateway passes it
  // on as its client reference, so the provider never delivers one message twice.
  std::string key;
  std::string channel;  // SMS or ZALO
  std::string to;       // the customer's phone number as the clinic wrote it
  std::string text;
};

class MessageGateway {
 public:
  virtual ~MessageGateway() = default;
  // True when the provider accepted the message. Never throws; waits at most a few seconds.
  virtual bool send(const TextMessage& message) = 0;
};

// Writes `<channel>-<key>.txt` into a folder; a message handed over again replaces its file.
class OutboxGateway : public MessageGateway {
 public:
  explicit OutboxGateway(std::filesystem::path folder);
  bool send(const TextMessage& message) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace ternova::service::reminders

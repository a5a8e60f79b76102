// Sends the service's e-mails: over SMTP when a server is configured (libcurl), and into a
// development outbox of .eml files when none is, or whenever development sign-in is on.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "mail/message.h"

namespace ternova::service::mail {

struct SmtpSettings {
  std::string url;   // smtp://host:port or smtps://host:port
  std::string from;  // bare sender address
  // From the environment (TERNOVA_SMTP_USER, TERNOVA_SMTP_PASSWORD), never from flags.
  std::string username;
  std::string password;
  std::chrono::seconds connect_timeout{5};
  std::chrono::seconds timeout{20};
};

// The settings when `url` is given: credentials read from the environment.
SmtpSettings smtp_settings_from_environment(std::string url, std::string from);

class Postman {
 public:
  // `outbox`: a folder every message is also written to, or none.
  Postman(std::optional<SmtpSettings> smtp, std::optional<std::filesystem::path> outbox, std::string fallback_from);

  // True when the SMTP server accepted the message. A failure is logged (without credentials)
  // and answered false; it never throws.
  bool send(Message message);

  const std::optional<std::filesystem::path>& outbox() const { return outbox_; }

 private:
  bool send_smtp(const Message& message, const std::string& wire);
  void keep(const std::string& wire, const std::string& id);

  std::optional<SmtpSettings> smtp_;
  std::optional<std::filesystem::path> outbox_;
  std::string from_;
  std::mutex outbox_mutex_;
};

}  // namespace ternova::service::mail

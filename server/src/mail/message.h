// One plain-text e-mail and its wire form (RFC 5322 with MIME, UTF-8 throughout).
#pragma once

#include <string>
#include <string_view>

namespace ternova::service::mail {

struct Message {
  std::string from;     // bare address
  std::string to;       // bare address
  std::string subject;  // UTF-8
  std::string body;     // UTF-8 plain text, lines ending in \n
};

// The message as sent and as kept in the outbox. The subject and body are Base64-encoded, so no
// text of theirs can end a header or start a new one; `date` is an RFC 5322 date.
std::string to_wire(const Message& message, std::string_view date, std::string_view message_id);

// "Tue, 15 Dec 2026 08:00:00 +0000" for the current time.
std::string rfc5322_now();

// True for an address that can stand in a header and an SMTP command: no blanks, controls or
// angle brackets, one "@" with text on both sides.
bool plain_address(std::string_view address);

}  // namespace ternova::service::mail

/*
 * Builds the text of an e-mail: headers first, then a Base64 body in short lines. to_wire writes
 * from, to, date and message_id as they stand, so callers must pass values without line breaks;
 * plain_address is the check for addresses, and rfc5322_now supplies a date in the right form.
 */
#include "mail/message.h"

#include <openssl/evp.h>

#include <ctime>
#include <vector>

namespace ternova::service::mail {

namespace {

std::string base64(std::string_view data) {
  if (data.empty()) return {};
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends: 5 bytes need 4 * 2 + 1 = 9. The returned length leaves the NUL out.
  std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
  int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<int>(data.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

// Body lines of at most 76 characters, as MIME asks of Base64 content.
std::string wrapped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
  return out;
}

}  // namespace

std::string to_wire(const Message& message, std::string_view date, std::string_view message_id) {
  std::string wire;
  wire += "From: Ternova <" + message.from + ">\r\n";
  wire += "To: <" + message.to + ">\r\n";
  wire += "Subject: =?UTF-8?B?" + base64(message.subject) + "?=\r\n";
  wire += "Date: " + std::string(date) + "\r\n";
  wire += "Message-ID: <" + std::string(message_id) + ">\r\n";
  wire += "MIME-Version: 1.0\r\n";
  wire += "Content-Type: text/plain; charset=UTF-8\r\n";
  // The second line break makes the empty line that ends the headers.
  wire += "Content-Transfer-Encoding: base64\r\n\r\n";
  wire += wrapped(base64(message.body));
  return wire;
}

std::string rfc5322_now() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

bool plain_address(std::string_view address) {
  auto at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  for (unsigned char c : address) {
    // c is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fail the blank test.
    if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',') return false;
  }
  return true;
}

}  // namespace ternova::service::mail

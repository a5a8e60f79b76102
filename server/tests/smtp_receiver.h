// A real SMTP receiver on loopback for the tests that send e-mail: Debian's python3-aiosmtpd
// writing every message it accepts into a maildir.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mail/postman.h"
#include "test_client.h"

namespace ternova::service::testing {

// A loopback port nobody listens on (at the moment of asking).
unsigned short free_port();

class SmtpReceiver {
 public:
  SmtpReceiver();
  ~SmtpReceiver();
  SmtpReceiver(const SmtpReceiver&) = delete;
  SmtpReceiver& operator=(const SmtpReceiver&) = delete;
  bool running() const;
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The messages received so far, in wire form.
  std::vector<std::string> messages() const { return files_in(dir_.path() / "maildir" / "new"); }

  static std::vector<std::string> files_in(const std::filesystem::path& folder);

 private:
  TempDir dir_;
  unsigned short port_;
  pid_t pid_ = 0;
};

// Settings that send through `url` as moi@phongkham.test.
mail::SmtpSettings smtp_to(const std::string& url);

// The body of a message in wire form, Base64 decoded.
std::string decoded_body(const std::string& wire);

}  // namespace ternova::service::testing

// Invitation e-mails: their wire form, and delivery to a real SMTP receiver on loopback
// (Debian's python3-aiosmtpd writing a maildir), to the development outbox, and neither.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "auth/crypto.h"
#include "mail/message.h"
#include "seed/demo.h"
#include "test_client.h"

extern char** environ;

namespace ternova::service::testing {
namespace {

unsigned short free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// aiosmtpd's Mailbox handler: every message it accepts lands in maildir/new.
class SmtpReceiver {
 public:
  SmtpReceiver() : port_(free_port()) {
    std::string listen = "127.0.0.1:" + std::to_string(port_);
    std::string maildir = dir_.path() / "maildir";
    std::vector<std::string> args = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen,
                                     "-c", "aiosmtpd.handlers.Mailbox", maildir};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ && !accepts(port_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~SmtpReceiver() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ && accepts(port_); }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> messages() const { return files_in(dir_.path() / "maildir" / "new"); }

  static std::vector<std::string> files_in(const std::filesystem::path& folder) {
    std::vector<std::string> texts;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      texts.push_back(text.str());
    }
    return texts;
  }

 private:
  TempDir dir_;
  unsigned short port_;
  pid_t pid_ = 0;
};

mail::SmtpSettings smtp_to(const std::string& url) {
  mail::SmtpSettings settings;
  settings.url = url;
  settings.from = "moi@phongkham.test";
  return settings;
}

// The body of a message in wire form, Base64 decoded.
std::string decoded_body(const std::string& wire) {
  auto start = wire.find("\r\n\r\n");
  if (start == std::string::npos) start = wire.find("\n\n");
  std::string encoded;
  for (char c : wire.substr(start)) {
    if (c != '\r' && c != '\n') encoded += c;
  }
  std::string standard = encoded;
  for (auto& c : standard) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!standard.empty() && standard.back() == '=') standard.pop_back();
  return crypto::base64url_decode(standard).value_or("");
}

Json invite(TestService& s, const std::string& email) {
  auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
  auto headers = bearer(token, seed::kFirstClinicId);
  headers.emplace_back("Content-Type", "application/json");
  auto answer = http_request(s.port(), verb::post, "/api/v1/provider/staff/invite",
                             Json{{"email", email}, {"staffRole", "VET"}}.dump(), headers);
  EXPECT_EQ(answer.status, 201u) << answer.body;
  return answer.json();
}

TEST(InvitationMail, ReachesTheSmtpReceiverWithTheLinkAndStaysInTheDevelopmentOutbox) {
  SmtpReceiver receiver;
  ASSERT_TRUE(receiver.running()) << "python3-aiosmtpd did not start";
  TestService s(std::nullopt, [&](ServiceConfig& config) { config.smtp = smtp_to(receiver.url()); });
  auto answer = invite(s, "bac.si.moi@demo.test");
  EXPECT_EQ(answer["emailSent"], true);

  auto received = receiver.messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].find("X-RcptTo: bac.si.moi@demo.test"), std::string::npos) << received[0];
  EXPECT_NE(received[0].find("From: Ternova <moi@phongkham.test>"), std::string::npos);
  auto body = decoded_body(received[0]);
  EXPECT_NE(body.find("với vai trò Bác sĩ"), std::string::npos) << body;
  EXPECT_NE(body.find(s.service().public_url() + "/invite/" + answer["token"].get<std::string>()), std::string::npos) << body;

  // Development sign-in is on in the test service, so a copy is kept as well.
  EXPECT_EQ(SmtpReceiver::files_in(s.data_dir() / "outbox").size(), 1u);
}

TEST(InvitationMail, WithoutAMailServerTheAnswerSaysNotSentAndTheOutboxKeepsIt) {
  TestService s;
  auto answer = invite(s, "le.tan.moi@demo.test");
  EXPECT_EQ(answer["emailSent"], false);
  auto kept = SmtpReceiver::files_in(s.data_dir() / "outbox");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("To: <le.tan.moi@demo.test>"), std::string::npos);
  EXPECT_NE(decoded_body(kept[0]).find("/invite/" + answer["token"].get<std::string>()), std::string::npos);
}

TEST(InvitationMail, AMailServerThatIsDownLeavesTheInvitationStoredAndSaysNotSent) {
  auto down = "smtp://127.0.0.1:" + std::to_string(free_port());
  TestService s(std::nullopt, [&](ServiceConfig& config) { config.smtp = smtp_to(down); });
  auto answer = invite(s, "nhan.vien.moi@demo.test");
  EXPECT_EQ(answer["emailSent"], false);
  auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
  auto pending = http_request(s.port(), verb::get, "/api/v1/provider/staff/invites", "", bearer(token, seed::kFirstClinicId)).json();
  bool listed = false;
  for (const auto& entry : pending) listed = listed || entry["email"] == "nhan.vien.moi@demo.test";
  EXPECT_TRUE(listed);
}

TEST(MailWire, SubjectAndBodyCannotAddHeaders) {
  mail::Message message{"moi@phongkham.test", "a@b.vn", "Chào\r\nBcc: x@evil.test", "Dòng 1\r\nBcc: y@evil.test\n"};
  auto wire = mail::to_wire(message, "Tue, 15 Dec 2026 08:00:00 +0000", "id@ternova");
  EXPECT_EQ(wire.find("Bcc:"), std::string::npos);
  EXPECT_NE(wire.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_EQ(decoded_body(wire), message.body);
}

TEST(MailWire, PlainAddresses) {
  for (const char* good : {"a@b.vn", "no-reply@phongkham.example"}) EXPECT_TRUE(mail::plain_address(good)) << good;
  for (const char* bad : {"", "a", "@b.vn", "a@", "a b@c.vn", "a@b.vn\r\nRCPT TO:<x@y>", "<a@b.vn>", "a@b@c"}) {
    EXPECT_FALSE(mail::plain_address(bad)) << bad;
  }
}

}  // namespace
}  // namespace ternova::service::testing

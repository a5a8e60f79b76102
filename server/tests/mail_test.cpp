// Invitation e-mails: their wire form, and delivery to a real SMTP receiver on loopback
// (Debian's python3-aiosmtpd writing a maildir), to the development outbox, and neither.
#include <gtest/gtest.h>

#include "mail/message.h"
#include "seed/demo.h"
#include "smtp_receiver.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// Signs in as the owner and invites a vet to the first clinic. It expects 201 whether or not mail
// can be delivered; the answer's emailSent tells the two apart, and its token is what the link in
// the mail must contain.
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
  // Checked before the service is built, because the service's configuration needs the receiver's
  // URL. The receiver is also declared first, so it is still there when the service shuts down.
  ASSERT_TRUE(receiver.running()) << "python3-aiosmtpd did not start";
  TestService s(std::nullopt, [&](ServiceConfig& config) { config.smtp = smtp_to(receiver.url()); });
  auto answer = invite(s, "bac.si.moi@demo.test");
  EXPECT_EQ(answer["emailSent"], true);

  auto received = receiver.messages();
  ASSERT_EQ(received.size(), 1u);
  // The receiver adds X-RcptTo from the SMTP envelope, so this checks where the mail was actually
  // delivered, not just what its To header says.
  EXPECT_NE(received[0].find("X-RcptTo: bac.si.moi@demo.test"), std::string::npos) << received[0];
  EXPECT_NE(received[0].find("From: Ternova <moi@phongkham.test>"), std::string::npos);
  auto body = decoded_body(received[0]);
  EXPECT_NE(body.find("với vai trò Bác sĩ"), std::string::npos) << body;
  // The link is the service's public URL, then /invite/ and the token from the answer.
  EXPECT_NE(body.find(s.service().public_url() + "/invite/" + answer["token"].get<std::string>()), std::string::npos) << body;

  // Development sign-in is on in the test service, so a copy is kept as well.
  EXPECT_EQ(SmtpReceiver::files_in(s.data_dir() / "outbox").size(), 1u);
}

// With no SMTP settings the invitation is still created; only emailSent turns false.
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
  // A port with nothing listening on it, so the connection attempt fails.
  auto down = "smtp://127.0.0.1:" + std::to_string(free_port());
  TestService s(std::nullopt, [&](ServiceConfig& config) { config.smtp = smtp_to(down); });
  auto answer = invite(s, "nhan.vien.moi@demo.test");
  EXPECT_EQ(answer["emailSent"], false);
  // The invitation is looked up through the API after the failed delivery, which shows that it was
  // stored regardless.
  auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
  auto pending = http_request(s.port(), verb::get, "/api/v1/provider/staff/invites", "", bearer(token, seed::kFirstClinicId)).json();
  bool listed = false;
  for (const auto& entry : pending) listed = listed || entry["email"] == "nhan.vien.moi@demo.test";
  EXPECT_TRUE(listed);
}

// A raw line break in the subject would end that header and let the rest pass as a new one. Both
// subject and body are encoded, so the text "Bcc:" appears nowhere in the wire form.
TEST(MailWire, SubjectAndBodyCannotAddHeaders) {
  mail::Message message{"moi@phongkham.test", "a@b.vn", "Chào\r\nBcc: x@evil.test", "Dòng 1\r\nBcc: y@evil.test\n"};
  auto wire = mail::to_wire(message, "Tue, 15 Dec 2026 08:00:00 +0000", "id@ternova");
  EXPECT_EQ(wire.find("Bcc:"), std::string::npos);
  EXPECT_NE(wire.find("Subject: =?UTF-8?B?"), std::string::npos);
  // Encoding must not alter the body: its CRLF and its lone LF both come back as they were.
  EXPECT_EQ(decoded_body(wire), message.body);
}

// A line break in an address could start a further SMTP command, so it is refused. So are angle
// brackets, spaces, a second @ and an empty part on either side of it.
TEST(MailWire, PlainAddresses) {
  for (const char* good : {"a@b.vn", "no-reply@phongkham.example"}) EXPECT_TRUE(mail::plain_address(good)) << good;
  for (const char* bad : {"", "a", "@b.vn", "a@", "a b@c.vn", "a@b.vn\r\nRCPT TO:<x@y>", "<a@b.vn>", "a@b@c"}) {
    EXPECT_FALSE(mail::plain_address(bad)) << bad;
  }
}

}  // namespace
}  // namespace ternova::service::testing

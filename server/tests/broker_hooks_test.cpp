// The service's rules for the live channel: who may connect and which clinic topics they may
// hear, over a real WebSocket to /ws.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>

#include "auth/crypto.h"
#include "broker.h"
#include "seed/demo.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// Speaks just enough STOMP over a WebSocket to see, frame by frame, how the live channel answers a
// client. Constructing a StompClient connects, upgrades and sends CONNECT, so the first
// next_frame() is the answer to that. Tests then subscribe, wait for the receipt, and cause
// messages by publishing through the service's context or by calling REST endpoints. Frames are
// read strictly in order of arrival, and several checks depend on that order. The access tokens
// come from REST sign-ins on the same TestService.
class StompClient {
 public:
  StompClient(unsigned short port, const std::string& access_token) : ws_(io_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    // The decorator edits the upgrade request, so it has to be set before the handshake. It offers
    // the STOMP versions as WebSocket subprotocols.
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(boost::beast::http::field::sec_websocket_protocol, "v12.stomp, v11.stomp, v10.stomp");
    }));
    ws_.handshake("127.0.0.1", "/ws");
    // The value 0,0 says that this client neither sends nor wants heart-beats. Without a token the
    // Authorization header is left out but CONNECT is still sent, so the refusal arrives as an
    // ERROR frame and not as a failed upgrade.
    std::string headers = "accept-version:1.2,1.1,1.0\nhost:127.0.0.1\nheart-beat:0,0\n";
    if (!access_token.empty()) headers += "Authorization:Bearer " + access_token + "\n";
    send("CONNECT\n" + headers + "\n");
  }
  // A STOMP frame ends with a zero byte. It is built as a one-character string because the literal
  // "\0" would be taken as an empty C string. The write is synchronous, so the temporary string
  // lives long enough.
  void send(const std::string& frame) { ws_.write(asio::buffer(frame + std::string(1, '\0'))); }
  // The next frame other than a heart-beat; its command line and the rest. "CLOSED" once the
  // service has closed the connection, "TIMEOUT" (and a failure) after ten seconds of nothing.
  std::string next_frame() {
    for (;;) {
      boost::beast::flat_buffer buffer;
      // Stays empty until the read handler has run, which tells a timeout apart from a read that
      // finished with or without an error.
      std::optional<boost::system::error_code> result;
      ws_.async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
      // An io_context that has run out of work stays stopped, and without restart() the next
      // run_for would return at once and look like a timeout.
      io_.restart();
      io_.run_for(std::chrono::seconds(10));
      if (!result) {
        ADD_FAILURE() << "no frame within 10 s";
        // The pending read refers to the local buffer and result. Closing the socket cancels it,
        // and the run below lets its handler finish before those locals go away.
        ws_.next_layer().close();
        io_.restart();
        io_.run();
        return "TIMEOUT";
      }
      if (*result) return "CLOSED";
      auto text = boost::beast::buffers_to_string(buffer.data());
      // A message of line ends only is a heart-beat, so nothing is found and the loop reads again
      // with a fresh ten seconds. Line ends before a real frame are cut off, so the command comes
      // first.
      auto start = text.find_first_not_of("\r\n");
      if (start != std::string::npos) return text.substr(start);
    }
  }

 private:
  asio::io_context io_;
  websocket::stream<asio::ip::tcp::socket> ws_;
};

// A text without a line break is returned whole, so "CLOSED" and "TIMEOUT" come through unchanged
// and show up in a failed comparison.
std::string command_of(const std::string& frame) { return frame.substr(0, frame.find('\n')); }

TEST(LiveChannel, ConnectsOnlyWithAValidAccessToken) {
  TestService s;
  auto token = s.sign_in("vet@demo.test")["accessToken"].get<std::string>();
  EXPECT_EQ(command_of(StompClient(s.port(), token).next_frame()), "CONNECTED");
  EXPECT_EQ(command_of(StompClient(s.port(), "").next_frame()), "ERROR");
  // The extra character lands in the signature, the last part of the token, while header and
  // claims remain those of a valid session.
  EXPECT_EQ(command_of(StompClient(s.port(), token + "x").next_frame()), "ERROR");
  // A token whose header names its algorithm with a number is refused like any other forgery,
  // on the live channel and over REST, and leaves the service running.
  auto odd_header =
      crypto::base64url_encode(R"({"alg":1})") + "." + crypto::base64url_encode("{}") + ".c2ln";
  EXPECT_EQ(command_of(StompClient(s.port(), odd_header).next_frame()), "ERROR");
  EXPECT_EQ(s.get("/api/v1/auth/me", bearer(odd_header)).status, 401u);
  EXPECT_EQ(command_of(StompClient(s.port(), token).next_frame()), "CONNECTED");
}

TEST(LiveChannel, ClinicTopicsOnlyForTheirStaff) {
  TestService s;
  auto token = s.sign_in("vet@demo.test")["accessToken"].get<std::string>();  // first clinic only
  const std::string first = seed::kFirstClinicId, second = seed::kSecondClinicId;
  // The same three kinds of topic are tried for both clinics, so the clinic id alone decides
  // between RECEIPT and ERROR. The last two rows are topics that staff may not subscribe to at
  // all.
  struct Case {
    std::string destination;
    const char* answer;
  } cases[] = {
      {"/topic/appointments-provider." + first, "RECEIPT"},
      {"/topic/chat-provider." + first, "RECEIPT"},
      {"/topic/notifications-provider." + first, "RECEIPT"},
      {"/topic/appointments-provider." + second, "ERROR"},
      {"/topic/chat-provider." + second, "ERROR"},
      {"/topic/notifications-provider." + second, "ERROR"},
      {"/topic/presence.some-customer", "ERROR"},
      {"/topic/other", "ERROR"},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case, because in STOMP the server closes the connection after an
    // ERROR frame.
    StompClient client(s.port(), token);
    ASSERT_EQ(command_of(client.next_frame()), "CONNECTED");
    // A successful SUBSCRIBE has no answer of its own. The receipt header asks for one, so success
    // can be seen without waiting for a timeout.
    client.send("SUBSCRIBE\nid:sub-0\ndestination:" + c.destination + "\nreceipt:r-1\n\n");
    EXPECT_EQ(command_of(client.next_frame()), c.answer) << c.destination;
  }

  StompClient listener(s.port(), token);
  ASSERT_EQ(command_of(listener.next_frame()), "CONNECTED");
  listener.send("SUBSCRIBE\nid:sub-0\ndestination:/topic/appointments-provider." + first + "\nreceipt:r-1\n\n");
  // The receipt shows that the subscription is in place. Publishing before it arrives could send
  // the message while nobody is listening yet.
  ASSERT_EQ(command_of(listener.next_frame()), "RECEIPT");
  s.service().context().publish("/topic/appointments-provider." + first, R"({"changed":true})");
  auto message = listener.next_frame();
  EXPECT_EQ(command_of(message), "MESSAGE");
  EXPECT_NE(message.find(R"({"changed":true})"), std::string::npos);
}

// What the owner's app does reaches the bell and, at the same moment, the clinic's notifications
// topic with the bell's own fields, so open screens can tell staff without asking.
TEST(LiveChannel, TheClinicsNotificationsAreAnnouncedOnItsTopic) {
  TestService s;
  const std::string clinic = seed::kFirstClinicId;
  auto token = s.sign_in("vet@demo.test")["accessToken"].get<std::string>();
  StompClient listener(s.port(), token);
  ASSERT_EQ(command_of(listener.next_frame()), "CONNECTED");
  listener.send("SUBSCRIBE\nid:sub-0\ndestination:/topic/notifications-provider." + clinic + "\nreceipt:r-1\n\n");
  ASSERT_EQ(command_of(listener.next_frame()), "RECEIPT");

  auto& db = s.service().context().db;
  std::string customer, reminder;
  // Ordering by id makes every run pick the same seeded row, and an empty id afterwards means that
  // the seed had none that fits.
  db.query("SELECT id FROM customers WHERE provider_id = ? AND status = 'ACTIVE' ORDER BY id LIMIT 1", {clinic},
           [&](const store::Row& row) { customer = row.text(0); });
  // The reminder must still await the owner's approval, so that approving it below is a real
  // change that gets announced.
  db.query("SELECT id FROM reminders WHERE provider_id = ? AND status = 'ACTIVE' AND owner_approved_at IS NULL "
           "ORDER BY id LIMIT 1",
           {clinic}, [&](const store::Row& row) { reminder = row.text(0); });
  ASSERT_FALSE(customer.empty());
  ASSERT_FALSE(reminder.empty());
  // The message is sent before the approval, and the two frames are read in that same order
  // further down.
  ASSERT_EQ(s.post_json("/dev/owner/messages", {{"customerId", customer}, {"providerId", clinic}, {"content", "Chào bác sĩ"}})
                .status,
            201u);
  ASSERT_EQ(s.post_json("/dev/owner/reminders/approve", {{"providerId", clinic}, {"reminderId", reminder}}).status, 204u);

  // The body lies between the blank line after the headers and the closing zero byte. With the
  // blank line found at 12 and the zero byte at 16, it starts at 14 and is 16 - 12 - 2 = 2
  // characters long. Parsing without exceptions turns a malformed body into a discarded value,
  // which then fails the checks.
  auto body_of = [](const std::string& frame) {
    auto start = frame.find("\n\n");
    return Json::parse(frame.substr(start + 2, frame.find('\0', start) - start - 2), nullptr, false);
  };
  auto message = listener.next_frame();
  ASSERT_EQ(command_of(message), "MESSAGE");
  auto chat = body_of(message);
  EXPECT_EQ(chat["type"], "CHAT");
  EXPECT_EQ(chat["title"], "Tin nhắn mới");
  EXPECT_NE(chat["content"].get<std::string>().find("Chào bác sĩ"), std::string::npos) << chat;
  EXPECT_EQ(chat["redirectLink"], "/messages?customerId=" + customer);

  message = listener.next_frame();
  ASSERT_EQ(command_of(message), "MESSAGE");
  auto approval = body_of(message);
  EXPECT_EQ(approval["type"], "REMINDER");
  EXPECT_EQ(approval["title"], "Chủ nuôi đã duyệt nhắc lịch");
  EXPECT_EQ(approval["targetId"], reminder);
  // An approval names its reminder in targetId and carries no link, unlike the chat notification,
  // which links to the customer's conversation.
  EXPECT_TRUE(approval["redirectLink"].is_null());
}

TEST(LiveChannel, AMemberRemovedFromAClinicStopsHearingItAtOnce) {
  TestService s;
  const std::string first = seed::kFirstClinicId, second = seed::kSecondClinicId;
  // The first clinic's owner is also a vet at the second clinic.
  auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
  StompClient member(s.port(), token);
  ASSERT_EQ(command_of(member.next_frame()), "CONNECTED");
  // Subscribes to both clinics on one connection, with the clinic id as subscription id and as
  // receipt. The first clinic serves as the control that must keep working after the removal.
  for (const auto& clinic : {first, second}) {
    member.send("SUBSCRIBE\nid:" + clinic + "\ndestination:/topic/appointments-provider." + clinic +
                "\nreceipt:" + clinic + "\n\n");
    ASSERT_EQ(command_of(member.next_frame()), "RECEIPT");
  }

  // The requests below act for the second clinic through this header, so the staff list and the
  // removal concern that clinic only.
  auto second_owner = bearer(s.sign_in("hoang.lan@demo.test")["accessToken"].get<std::string>(), second);
  std::string staff_id;
  // Removal needs the staff id and not the e-mail address, so the list is searched for the member
  // first.
  for (const auto& m : s.get("/api/v1/provider/staff", second_owner).json()) {
    if (m["email"] == "owner@demo.test") staff_id = m["staffId"].get<std::string>();
  }
  ASSERT_FALSE(staff_id.empty());
  ASSERT_EQ(http_request(s.port(), verb::delete_, "/api/v1/provider/staff/" + staff_id, "", second_owner).status,
            204u);

  // The second clinic's message is published first on purpose: were it still delivered, it would
  // arrive ahead of the other one and the next frame would not be the first clinic's.
  s.service().context().publish("/topic/appointments-provider." + second, R"({"clinic":2})");
  s.service().context().publish("/topic/appointments-provider." + first, R"({"clinic":1})");
  // The receipt comes after anything the two publishes put on this connection.
  member.send("UNSUBSCRIBE\nid:none\nreceipt:sync\n\n");
  // The UNSUBSCRIBE above names an id that was never subscribed, so it ends nothing and serves
  // only to request a receipt. One MESSAGE and then that RECEIPT means that nothing else was
  // delivered.
  auto message = member.next_frame();
  EXPECT_EQ(command_of(message), "MESSAGE");
  EXPECT_NE(message.find(R"({"clinic":1})"), std::string::npos) << message;
  EXPECT_EQ(command_of(member.next_frame()), "RECEIPT") << "the second clinic's topic is not heard any more";

  // Connection and access token are the same as when this topic was allowed, so membership is
  // checked again at each SUBSCRIBE. No receipt is requested, because the expected answer is an
  // ERROR frame.
  member.send("SUBSCRIBE\nid:again\ndestination:/topic/appointments-provider." + second + "\n\n");
  EXPECT_EQ(command_of(member.next_frame()), "ERROR");
}

}  // namespace
}  // namespace ternova::service::testing

// clang-format off
#include <utility>  // before Asio on g++ 12
// clang-format on

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket.hpp>
#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "broker.h"

namespace ternova::service::broker {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::string_literals;
using namespace std::chrono_literals;

// "Bearer ok-NAME" signs in as NAME; NAME may subscribe to /topic/open.* and /topic/own.NAME.
// "Bearer fail" and /topic/fail make the hooks throw, as a failing store would.
BrokerHooks test_hooks() {
  return BrokerHooks{
      .authenticate = [](std::string_view value) -> std::optional<Principal> {
        if (value == "Bearer fail") throw std::runtime_error("store unavailable");
        constexpr std::string_view kPrefix = "Bearer ok-";
        // A value without the prefix is a rejected token, not a failure, so "Bearer expired" takes
        // the "invalid or expired" path while the throw above takes the "could not be checked"
        // one.
        if (!value.starts_with(kPrefix)) return std::nullopt;
        // What follows the prefix becomes the user id: "Bearer ok-an" gives "an", who may then
        // hear /topic/own.an.
        return Principal{std::string(value.substr(kPrefix.size()))};
      },
      .may_subscribe =
          [](const Principal& who, std::string_view destination) {
            if (destination == "/topic/fail") throw std::runtime_error("store unavailable");
            return destination.starts_with("/topic/open.") ||
                   destination == "/topic/own." + who.user_id;
          },
  };
}

// The broker behind a real listener that reads the upgrade request and hands it over, as the
// service's HTTP server does; two threads, like the service.
class Server {
 public:
  // Port 0 lets the system pick a free port, which port() reports, so servers in parallel test
  // runs do not collide.
  explicit Server(BrokerOptions options = {}, BrokerHooks hooks = test_hooks())
      : acceptor_(io_, {net::ip::address_v4::loopback(), 0}),
        broker_(io_.get_executor(), std::move(hooks), options) {
    // The first accept is queued before any thread runs the context, so the constructor does not
    // race with the handlers.
    accept_next();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~Server() {
    broker_.stop();
    net::post(io_, [this] { acceptor_.close(); });
    work_.reset();
    // Makes run() return even with sessions or an accept still pending. The joins must follow
    // before the members go, since the handlers use them and destroying a joinable std::thread
    // terminates the program.
    io_.stop();
    for (auto& thread : threads_) thread.join();
  }

  Broker& broker() { return broker_; }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Keeps the stream, buffer and request alive during the asynchronous read. The handler's
  // shared_ptr owns it, so a failed read frees it and closes the socket.
  struct Upgrade {
    explicit Upgrade(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
  };

  void accept_next() {
    // Each connection gets its own strand. The session runs its handlers on the socket's executor,
    // so without one the two threads could run handlers of the same session at once.
    acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
      // A closed acceptor ends the accept loop here.
      if (ec) return;
      auto upgrade = std::make_shared<Upgrade>(std::move(socket));
      http::async_read(upgrade->stream, upgrade->buffer, upgrade->request,
                       [this, upgrade](beast::error_code ec, std::size_t) {
                         if (!ec)
                           broker_.accept(std::move(upgrade->stream), std::move(upgrade->request));
                       });
      // Accepts again without waiting for the request to be read, so a slow client does not hold
      // up the next one.
      accept_next();
    });
  }

  // Declared first and so destroyed last, after the acceptor and the broker that use it.
  net::io_context io_;
  net::executor_work_guard<net::io_context::executor_type> work_ = net::make_work_guard(io_);
  tcp::acceptor acceptor_;
  Broker broker_;
  std::vector<std::thread> threads_;
};

// A plain blocking WebSocket client speaking raw STOMP text.
class Client {
 public:
  Client(unsigned short port,
         std::vector<std::string> subprotocols = {"v12.stomp", "v11.stomp", "v10.stomp"}) {
    beast::get_lowest_layer(ws_).connect({net::ip::address_v4::loopback(), port});
    std::string offered;
    // The separator goes before every name but the first, giving "v12.stomp, v11.stomp, v10.stomp"
    // by default.
    for (const auto& name : subprotocols) offered += (offered.empty() ? "" : ", ") + name;
    ws_.set_option(websocket::stream_base::decorator([offered](websocket::request_type& request) {
      // With no names the header is left out altogether, which is a different request from one
      // with an empty header.
      if (!offered.empty()) request.set(http::field::sec_websocket_protocol, offered);
    }));
    websocket::response_type response;
    // Throws when the server closes the connection instead of answering the upgrade; the test of
    // stop() relies on that.
    ws_.handshake(response, "127.0.0.1", "/ws");
    subprotocol = std::string(response[http::field::sec_websocket_protocol]);
  }

  void send(const std::string& bytes) {
    ws_.text(true);
    // Each call makes one WebSocket message, so a test decides by its calls where frames are split
    // or batched.
    ws_.write(net::buffer(bytes));
  }

  // One whole WebSocket message; nullopt once the server has closed the connection.
  std::optional<std::string> read_message() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    // Beast answers pings while a read is running, so a client blocked here counts as present to
    // the server's idle deadline.
    ws_.read(buffer, ec);
    if (ec) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
  }

  // The next frame, skipping heart-beats; nullopt once the server has closed the connection.
  std::optional<Frame> receive() {
    for (;;) {
      // The parser is asked before the socket, because an earlier message may have held more than
      // one frame. A message of line feeds alone yields no frame and the loop reads on.
      auto result = parser_.next();
      if (auto* frame = std::get_if<Frame>(&result)) return std::move(*frame);
      if (auto* error = std::get_if<ParseError>(&result)) {
        ADD_FAILURE() << "server sent a malformed frame: " << error->message;
        return std::nullopt;
      }
      auto message = read_message();
      if (!message) return std::nullopt;
      parser_.feed(*message);
    }
  }

  Frame expect(std::string_view command) {
    auto frame = receive();
    if (!frame) {
      ADD_FAILURE() << "connection closed while waiting for " << command;
      return {};
    }
    // Adds the message header to the failure, so an unexpected ERROR shows its reason. The frame
    // is returned even when the command differs.
    EXPECT_EQ(frame->command, command)
        << (frame->header("message") ? *frame->header("message") : "");
    return *frame;
  }

  // Extra headers must be whole lines, each with its line feed, because the blank line and the NUL
  // follow directly. The default turns heart-beats off in both directions.
  void connect(const std::string& extra_headers = "heart-beat:0,0\n") {
    send("CONNECT\naccept-version:1.2,1.1,1.0\nhost:x\nAuthorization:Bearer ok-an\n"s +
         extra_headers + "\n\0"s);
    expect("CONNECTED");
  }

  void subscribe(const std::string& id, const std::string& destination) {
    // The session registers the route before it sends the receipt, so once this returns a publish
    // to the destination reaches the subscription. No MESSAGE may be waiting at that point, as the
    // next frame has to be the RECEIPT.
    send("SUBSCRIBE\nid:" + id + "\ndestination:" + destination + "\nreceipt:r-" + id + "\n\n\0"s);
    EXPECT_EQ(*expect("RECEIPT").header("receipt-id"), "r-" + id);
  }

  // Reads beneath the WebSocket layer, so the server's pings go unanswered, until the server
  // closes the connection; false when it is still open at the deadline.
  bool closed_while_silent(std::chrono::milliseconds deadline) {
    auto& tcp = beast::get_lowest_layer(ws_);
    // Set once, so it bounds all the reads together and not each one.
    tcp.expires_after(deadline);
    std::array<char, 512> bytes;
    for (;;) {
      beast::error_code result;
      // The read is asynchronous because a tcp_stream applies its deadline only to asynchronous
      // operations. The bytes are thrown away, and with them any ping.
      tcp.async_read_some(net::buffer(bytes), [&](beast::error_code ec, std::size_t) { result = ec; });
      // run() leaves the context stopped when it runs out of work, so it must be restarted before
      // each further read.
      io_.restart();
      io_.run();
      if (result == beast::error::timeout) return false;
      if (result) return true;
    }
  }

  std::string subprotocol;

 private:
  // Declared before the stream built on it. The blocking calls do not need it to run; only
  // closed_while_silent drives it.
  net::io_context io_;
  websocket::stream<beast::tcp_stream> ws_{io_};
  // Lives as long as the client, so bytes left after one frame are there for the next receive.
  FrameParser parser_;
};

TEST(BrokerSession, DeliversPublishedMessagesToEachMatchingSubscription) {
  Server server;
  Client client(server.port());
  EXPECT_EQ(client.subprotocol, "v12.stomp");
  client.connect();
  client.subscribe("sub-0", "/topic/open.1");
  client.subscribe("sub-1", "/topic/open.1");
  client.subscribe("sub-2", "/topic/own.an");

  // Nobody subscribes to this topic, so a stray delivery would show up as the first MESSAGE below.
  server.broker().publish("/topic/open.2", R"({"skip":true})");
  server.broker().publish("/topic/open.1", "{\"text\":\"Xin chào\"}");
  std::map<std::string, Frame> by_subscription;
  for (int i = 0; i < 2; ++i) {
    auto message = client.expect("MESSAGE");
    // Keyed by subscription id, so a second delivery to the same subscription would leave one
    // entry and fail the size check.
    by_subscription[*message.header("subscription")] = message;
  }
  ASSERT_EQ(by_subscription.size(), 2u);
  const auto& message = by_subscription.at("sub-0");
  EXPECT_EQ(*message.header("destination"), "/topic/open.1");
  EXPECT_EQ(*message.header("content-type"), "application/json");
  // The length counts bytes, not characters: in UTF-8 the à takes two, so the 19 characters make
  // 20 bytes.
  EXPECT_EQ(*message.header("content-length"), std::to_string(message.body.size()));
  EXPECT_EQ(message.body, "{\"text\":\"Xin chào\"}");
  EXPECT_NE(*message.header("message-id"), *by_subscription.at("sub-1").header("message-id"));

  // After UNSUBSCRIBE only the remaining subscription hears its topic.
  client.send("UNSUBSCRIBE\nid:sub-0\n\n\0"s);
  // Only the second UNSUBSCRIBE asks for a receipt. Frames are handled in order, so its receipt
  // shows that both have taken effect.
  client.send("UNSUBSCRIBE\nid:sub-1\nreceipt:u\n\n\0"s);
  client.expect("RECEIPT");
  server.broker().publish("/topic/open.1", "{}");
  server.broker().publish("/topic/own.an", "[1]");
  // The publish to /topic/open.1 came first, so a leftover subscription would have put its message
  // ahead of this one.
  const auto own = client.expect("MESSAGE");
  EXPECT_EQ(*own.header("subscription"), "sub-2");
  EXPECT_EQ(own.body, "[1]");

  client.send("DISCONNECT\nreceipt:bye\n\n\0"s);
  EXPECT_EQ(*client.expect("RECEIPT").header("receipt-id"), "bye");
  EXPECT_FALSE(client.receive());
}

TEST(BrokerSession, PublishersOnManyThreadsReachEverySubscriberInTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 150;
  Server server;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(std::make_unique<Client>(server.port()));
    clients.back()->connect();
    clients.back()->subscribe("s", "/topic/open.load");
  }
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; ++t) {
    publishers.emplace_back([&server, t] {
      for (int n = 0; n < kPerThread; ++n) {
        server.broker().publish("/topic/open.load", std::to_string(t) + "," + std::to_string(n));
      }
    });
  }
  // Nothing is read until all publishers are done, so the 600 messages per client wait in the
  // sockets and the session's queue. Their total must stay within max_queued_bytes, or the session
  // drops the client.
  for (auto& thread : publishers) thread.join();
  for (auto& client : clients) {
    std::vector<int> next(kThreads, 0);
    for (int i = 0; i < kThreads * kPerThread; ++i) {
      const auto body = client->expect("MESSAGE").body;
      const auto comma = body.find(',');
      ASSERT_NE(comma, std::string::npos) << body;
      const int thread = std::stoi(body.substr(0, comma));
      // next holds the number expected from each thread: after "2,16" the next body from thread 2
      // must be "2,17". Messages of different threads may interleave freely.
      ASSERT_EQ(std::stoi(body.substr(comma + 1)), next.at(thread)++)
          << "out of order from thread " << thread;
    }
  }
}

TEST(BrokerSession, FramesSplitAcrossAndBatchedWithinMessages) {
  Server server;
  Client client(server.port());
  const std::string connect = "CONNECT\naccept-version:1.2\nAuthorization:Bearer ok-an\n\n\0"s;
  // The first cut falls after the "a" of accept-version and the second before the last letter of
  // Authorization, so both split a header name.
  client.send(connect.substr(0, 9));
  client.send(connect.substr(9, 30));
  // This message ends the CONNECT, carries two whole SUBSCRIBE frames and starts a third, which
  // the next message completes.
  client.send(connect.substr(39) +
              "\n\nSUBSCRIBE\nid:a\ndestination:/topic/open.a\nreceipt:1\n\n\0"s +
              "SUBSCRIBE\nid:b\ndestination:/topic/open.b\nreceipt:2\n\n\0SUBSCR"s);
  // The wire carries two backslashes, which 1.2 decodes to one, so the topic published below is
  // written with a single backslash.
  client.send("IBE\nid:c\ndestination:/topic/open.\\\\c\nreceipt:3\n\n\0"s);
  client.expect("CONNECTED");
  for (const auto* receipt : {"1", "2", "3"})
    EXPECT_EQ(*client.expect("RECEIPT").header("receipt-id"), receipt);
  server.broker().publish("/topic/open.\\c", "{}");
  EXPECT_EQ(*client.expect("MESSAGE").header("subscription"), "c");
}

TEST(BrokerSession, NegotiatesVersionAndSubprotocol) {
  struct Case {
    std::vector<std::string> subprotocols;
    std::string accept_version;  // whole header line, or empty for none
    std::string expected_subprotocol;
    std::string expected_version;
    bool expects_heart_beat;
  };
  // The first client lists its worse offer first and still gets the better one. The second offers
  // no subprotocol and the third an unknown one; both are accepted without any, and the STOMP
  // version is settled by CONNECT alone.
  const std::vector<Case> cases{
      {{"v10.stomp", "v11.stomp"}, "accept-version:1.1,1.0\n", "v11.stomp", "1.1", true},
      {{}, "accept-version:1.0,1.2\n", "", "1.2", true},
      {{"mqtt"}, "", "", "1.0", false},
      {{"v10.stomp"}, "accept-version:1.0\n", "v10.stomp", "1.0", false},
  };
  Server server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept_version);
    Client client(server.port(), c.subprotocols);
    EXPECT_EQ(client.subprotocol, c.expected_subprotocol);
    client.send("CONNECT\n" + c.accept_version +
                "Authorization:Bearer ok-an\nheart-beat:0,0\n\n\0"s);
    const auto connected = client.expect("CONNECTED");
    EXPECT_EQ(*connected.header("version"), c.expected_version);
    // The server states its own intervals from 1.1 on, even to a client that asks for none. A 1.0
    // session leaves the header out.
    EXPECT_EQ(connected.header("heart-beat") != nullptr, c.expects_heart_beat);
  }
}

TEST(BrokerSession, RefusesWithErrorThenCloses) {
  const std::string connect = "CONNECT\naccept-version:1.2\nAuthorization:Bearer ok-an\n\n\0"s;
  struct Case {
    const char* name;
    std::string frames;
    std::string message_part;
  };
  const std::vector<Case> cases{
      {"no Authorization", "CONNECT\naccept-version:1.2\n\n\0"s, "authorization required"},
      {"rejected token", "STOMP\naccept-version:1.2\nAuthorization:Bearer expired\n\n\0"s,
       "invalid"},
      {"unsupported version", "CONNECT\naccept-version:2.0\nAuthorization:Bearer ok-an\n\n\0"s,
       "versions"},
      {"frame before CONNECT", "SUBSCRIBE\nid:0\ndestination:/topic/open.1\n\n\0"s,
       "expected CONNECT"},
      {"client publishing", connect + "SEND\ndestination:/topic/open.1\n\n{}\0"s, "cannot publish"},
      {"failing token check", "CONNECT\naccept-version:1.2\nAuthorization:Bearer fail\n\n\0"s,
       "could not be checked"},
      {"failing subscription check", connect + "SUBSCRIBE\nid:0\ndestination:/topic/fail\n\n\0"s,
       "could not be checked"},
      {"topic of someone else", connect + "SUBSCRIBE\nid:0\ndestination:/topic/own.bo\n\n\0"s,
       "not allowed"},
      {"reused subscription id",
       connect +
           "SUBSCRIBE\nid:0\ndestination:/topic/open.1\n\n\0SUBSCRIBE\nid:0\ndestination:/topic/open.2\n\n\0"s,
       "already in use"},
      {"subscription without destination", connect + "SUBSCRIBE\nid:0\n\n\0"s,
       "needs id and destination"},
      {"bad escape", connect + "UNSUBSCRIBE\nid:\\x\n\n\0"s, "escape"},
      {"oversize frame", connect + "SEND\n\n" + std::string(200, 'x') + "\0"s, "too large"},
      {"too many headers", connect + "UNSUBSCRIBE\na:1\nb:2\nc:3\nd:4\nid:0\n\n\0"s,
       "too many headers"},
      {"too many subscriptions",
       connect + "SUBSCRIBE\nid:0\ndestination:/topic/open.1\n\n\0SUBSCRIBE\nid:1\ndestination:/"
                 "topic/open.1\n\n\0"
                 "SUBSCRIBE\nid:2\ndestination:/topic/open.1\n\n\0"s,
       "too many subscriptions"},
      {"transaction", connect + "BEGIN\ntransaction:t\n\n\0"s, "not supported"},
  };
  // Small enough for the cases to cross, yet with room for the CONNECT they share, which takes 56
  // bytes and two headers. One server takes all the cases, so a refusal must leave later
  // connections unaffected.
  Server server(
      {.frame_limits = {.max_frame_bytes = 128, .max_headers = 4}, .max_subscriptions = 2});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(server.port());
    client.send(c.frames);
    auto frame = client.receive();
    // Cases that sign in first get their CONNECTED before the ERROR; the others get the ERROR at
    // once.
    if (frame && frame->command == "CONNECTED") frame = client.receive();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->command, "ERROR");
    EXPECT_NE(frame->header("message")->find(c.message_part), std::string::npos)
        << *frame->header("message");
    EXPECT_FALSE(client.receive()) << "the connection stays open after ERROR";
  }
}

TEST(BrokerSession, HeartBeatsBothWays) {
  Server server({.heart_beat_send = 20ms, .heart_beat_receive = 20ms});
  {
    // The client wants to hear from the server: line feeds arrive while nothing else is sent.
    Client client(server.port());
    client.connect("heart-beat:0,20\n");
    // Read as raw messages, since receive() would skip the line feeds.
    EXPECT_EQ(client.read_message(), "\n");
    EXPECT_EQ(client.read_message(), "\n");
  }
  {
    // The client promised heart-beats and then fell silent: the server ends the connection.
    Client client(server.port());
    // The client offers a beat every 20 ms and then sends nothing, so the watchdog ends the
    // connection once the silence passes twice that, 40 ms.
    client.connect("heart-beat:20,0\n");
    EXPECT_FALSE(client.receive());
  }
}

TEST(BrokerSession, IdleDeadlineHoldsWithoutHeartBeats) {
  Server server({.idle_timeout = 100ms});
  {
    // A client that agreed no heart-beats and answers the pings, as every WebSocket client does
    // while it listens, stays connected through many idle periods.
    Client client(server.port());
    client.connect("heart-beat:0,0\n");
    client.subscribe("s", "/topic/open.quiet");
    // Publishes from another thread because the client has to sit in a read meanwhile to answer
    // the pings. The 600 ms cover six idle periods.
    std::thread publisher([&server] {
      std::this_thread::sleep_for(600ms);
      server.broker().publish("/topic/open.quiet", "{}");
    });
    client.expect("MESSAGE");
    publisher.join();
  }
  {
    // One that neither sends nor answers is closed.
    Client client(server.port());
    client.connect("heart-beat:0,0\n");
    // The ten seconds are only an upper bound for slow machines; the call returns as soon as the
    // server closes.
    EXPECT_TRUE(client.closed_while_silent(10s));
    Client older(server.port());
    older.send("CONNECT\naccept-version:1.0\nAuthorization:Bearer ok-an\n\n\0"s);
    older.expect("CONNECTED");
    EXPECT_TRUE(older.closed_while_silent(10s)) << "STOMP 1.0 has no heart-beats at all";
  }
}

TEST(BrokerSession, ReviewEndsOnlyTheSubscriptionsNoLongerAllowed) {
  // "an" may hear /topic/own.an until the review; /topic/open.* stays allowed.
  auto revoked = std::make_shared<std::atomic<bool>>(false);
  auto hooks = test_hooks();
  // Wraps the usual hook so that its answer can change while sessions are open. The flag is atomic
  // because the server's threads read it while the test sets it.
  hooks.may_subscribe = [revoked, base = hooks.may_subscribe](const Principal& who,
                                                              std::string_view destination) {
    if (*revoked && destination.starts_with("/topic/own.")) return false;
    return base(who, destination);
  };
  Server server({}, hooks);
  Client an(server.port());
  an.connect();
  an.subscribe("own", "/topic/own.an");
  an.subscribe("open", "/topic/open.1");
  Client bo(server.port());
  // Signs in by hand, since connect() uses the token of "an".
  bo.send("CONNECT\naccept-version:1.2\nAuthorization:Bearer ok-bo\n\n\0"s);
  bo.expect("CONNECTED");
  bo.subscribe("own", "/topic/own.bo");

  *revoked = true;
  // The flag would refuse bo's topic as well, so bo keeps hearing it only because the review is
  // limited to the sessions of "an".
  server.broker().review_access("an");
  server.broker().publish("/topic/own.an", R"({"n":1})");
  server.broker().publish("/topic/open.1", R"({"n":2})");
  server.broker().publish("/topic/own.bo", R"({"n":3})");
  // Unsubscribing an unknown id changes nothing but still earns a receipt, which marks the end of
  // the deliveries queued before it. Had /topic/own.an survived, its message would come before the
  // one expected next.
  an.send("UNSUBSCRIBE\nid:none\nreceipt:sync\n\n\0"s);
  EXPECT_EQ(an.expect("MESSAGE").body, R"({"n":2})");
  EXPECT_EQ(*an.expect("RECEIPT").header("receipt-id"), "sync") << "nothing from /topic/own.an";
  EXPECT_EQ(bo.expect("MESSAGE").body, R"({"n":3})") << "another user's review touches nobody else";
}

TEST(BrokerSession, ClosesConnectionsThatNeverConnect) {
  Server server({.connect_timeout = 20ms});
  Client client(server.port());
  // The WebSocket handshake succeeded but no CONNECT follows, so the connect deadline drops the
  // connection.
  EXPECT_FALSE(client.receive());
}

TEST(BrokerSession, StopClosesEverySessionAndRefusesNewOnes) {
  Server server;
  Client first(server.port());
  first.connect();
  Client second(server.port());
  second.connect();
  // The server's destructor calls stop() again, so a second call must do no harm.
  server.broker().stop();
  EXPECT_FALSE(first.receive());
  EXPECT_FALSE(second.receive());
  // The listener still takes the TCP connection, but the session is turned away before the upgrade
  // is answered, so the handshake in the constructor throws.
  EXPECT_THROW(Client late(server.port()), boost::system::system_error);
}

}  // namespace
}  // namespace ternova::service::broker

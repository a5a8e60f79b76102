#pragma once

// STOMP 1.2 (1.1 and 1.0 accepted) over WebSocket: the service's live channel on /ws.
// Clients only listen: they subscribe to topics; the service publishes through publish().
// What is agreed as a connection opens is in negotiation.h, the routing of topics to sessions
// in hub.h, and each connection's life in session.h.

// clang-format off
#include <utility>  // before Asio: g++ 12 needs it for std::exchange in Asio's headers
// clang-format on

#include <boost/asio/any_io_executor.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame.h"

namespace ternova::service::broker {

class Hub;

// Who a connection belongs to, as established from CONNECT's Authorization header.
struct Principal {
  std::string user_id;
};

// What the broker asks of the rest of the service. Both are called on a session's strand,
// possibly from several threads at once, so they must be thread-safe.
struct BrokerHooks {
  // Receives the whole header value ("Bearer …"); nullopt refuses the connection.
  std::function<std::optional<Principal>(std::string_view authorization_header_value)> authenticate;
  // Decides each SUBSCRIBE (a refusal ends the connection with an ERROR frame), and again each
  // subscription of a user whose access is reviewed.
  std::function<bool(const Principal&, std::string_view destination)> may_subscribe;
};

struct BrokerOptions {
  FrameLimits frame_limits{};
  // Time a new connection has to send CONNECT.
  std::chrono::milliseconds connect_timeout{10'000};
  // Heart-beats this broker offers in CONNECTED ("send,receive"): the fastest it will send
  // and the fastest it wants to hear from a client. The agreed interval is the larger of
  // these and the client's own.
  std::chrono::milliseconds heart_beat_send{1'000};
  std::chrono::milliseconds heart_beat_receive{1'000};
  // A connection that sends nothing for this long, not even the answer to the WebSocket ping
  // sent halfway through, is closed; this bounds the connections without heart-beats.
  std::chrono::milliseconds idle_timeout{60'000};
  std::size_t max_subscriptions = 256;
  // A client that reads slower than messages arrive is dropped past this backlog.
  std::size_t max_queued_bytes = 4 * 1024 * 1024;
};

class Broker {
 public:
  Broker(boost::asio::any_io_executor executor, BrokerHooks hooks, BrokerOptions options = {});
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Takes over a connection whose WebSocket upgrade request (GET /ws) has already been read.
  // Safe to call from any thread.
  void accept(boost::beast::tcp_stream stream,
              boost::beast::http::request<boost::beast::http::string_body> upgrade);

  // Sends body (JSON, content-type application/json) to every subscription of destination.
  // Safe to call from any thread.
  void publish(std::string_view destination, std::string body);

  // Asks may_subscribe again about every subscription on the user's connections and ends those
  // it now refuses, before any later publish reaches them: for a membership that has ended.
  // Safe to call from any thread.
  void review_access(std::string_view user_id);

  // Closes every session and refuses new ones (service shutdown).
  void stop();

  // Number of sessions currently open (diagnostics and tests).
  std::size_t session_count() const;

 private:
  std::shared_ptr<Hub> hub_;
};

}  // namespace ternova::service::broker

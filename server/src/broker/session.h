#pragma once

// One client connection: the WebSocket handshake, CONNECT, the subscriptions, deliveries with a
// bounded backlog, heart-beats and every deadline, then the close. Each session runs on a
// strand of its own; the public calls are safe from any thread.

// clang-format off
#include <utility>  // before Asio: g++ 12 needs it for std::exchange in Asio's headers
// clang-format on

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker.h"
#include "frame.h"

namespace ternova::service::broker {

class Hub;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::shared_ptr<Hub> hub, boost::asio::ip::tcp::socket socket);

  void start(boost::beast::http::request<boost::beast::http::string_body> upgrade);
  void deliver(std::shared_ptr<const std::string> destination,
               std::shared_ptr<const std::string> body);
  // Closes after the frames already queued (service shutdown).
  void shutdown();
  // Asks may_subscribe again about every subscription and ends those it now refuses.
  void review_subscriptions();

 private:
  using Clock = std::chrono::steady_clock;
  enum class State { handshake, awaiting_connect, connected, closing, closed };

  void do_accept(boost::beast::http::request<boost::beast::http::string_body> upgrade);
  void on_accept(boost::system::error_code ec);
  void read_more();
  void on_read(boost::system::error_code ec, std::size_t bytes);
  void drain_parser();
  void handle(const Frame& frame);
  void on_connect(const Frame& frame);
  void on_subscribe(const Frame& frame);
  void on_unsubscribe(const Frame& frame);
  void on_disconnect(const Frame& frame);
  void on_deliver(const std::string& destination, const std::string& body);
  void on_review();
  // The service's answer to "may this user hear destination?"; nullopt when it failed.
  std::optional<bool> may_subscribe(const std::string& destination);
  void receipt_for(const Frame& frame);
  void refuse(const std::string& message, const Frame* cause,
              std::vector<std::pair<std::string, std::string>> extra = {});
  void send(const Frame& frame);
  void enqueue(std::string bytes);
  void write_next();
  void on_write(boost::system::error_code ec);
  void close_after_writes(boost::beast::websocket::close_code code);
  void start_close();
  void drop();
  void finish();
  void arm_heart_beat(Clock::duration delay);
  void arm_watchdog(std::chrono::milliseconds period);

  std::shared_ptr<Hub> hub_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer read_buffer_;
  FrameParser parser_;
  boost::asio::steady_timer heart_beat_timer_;
  boost::asio::steady_timer watchdog_timer_;
  std::string id_;

  State state_ = State::handshake;
  Version version_ = Version::v1_2;
  Principal principal_;
  std::map<std::string, std::string> subscriptions_;  // id → destination
  std::chrono::milliseconds send_interval_{0};
  std::chrono::milliseconds receive_interval_{0};
  Clock::time_point last_received_{};

  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  Clock::time_point last_sent_{};
  std::optional<boost::beast::websocket::close_code> close_code_;
};

}  // namespace ternova::service::broker

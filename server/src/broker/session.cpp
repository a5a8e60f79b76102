#include "session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <iostream>

#include "hub.h"
#include "negotiation.h"

namespace ternova::service::broker {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

}  // namespace

Session::Session(std::shared_ptr<Hub> hub, tcp::socket socket)
    : hub_(std::move(hub)),
      ws_(std::move(socket)),
      parser_(hub_->options().frame_limits),
      heart_beat_timer_(ws_.get_executor()),
      watchdog_timer_(ws_.get_executor()),
      id_("session-" + std::to_string(hub_->next_session_id())) {}

void Session::start(http::request<http::string_body> upgrade) {
  if (!hub_->add_session(shared_from_this())) {
    beast::get_lowest_layer(ws_).close();
    return;
  }
  net::dispatch(ws_.get_executor(),
                [self = shared_from_this(), upgrade = std::move(upgrade)]() mutable {
                  self->do_accept(std::move(upgrade));
                });
}

void Session::deliver(std::shared_ptr<const std::string> destination,
                      std::shared_ptr<const std::string> body) {
  net::post(ws_.get_executor(), [self = shared_from_this(), destination, body] {
    self->on_deliver(*destination, *body);
  });
}

void Session::shutdown() {
  net::post(ws_.get_executor(), [self = shared_from_this()] {
    self->close_after_writes(websocket::close_code::going_away);
  });
}

void Session::review_subscriptions() {
  net::post(ws_.get_executor(), [self = shared_from_this()] { self->on_review(); });
}

void Session::do_accept(http::request<http::string_body> upgrade) {
  // The idle deadline holds whatever heart-beats are agreed later: a WebSocket ping goes out
  // halfway through, so a client that is there answers it even when it has nothing to say.
  ws_.set_option(websocket::stream_base::timeout{std::chrono::seconds(30),
                                                 hub_->options().idle_timeout, true});
  // Frames are limited by the STOMP parser as they stream in, whatever the message size.
  ws_.read_message_max(0);
  ws_.set_option(websocket::stream_base::decorator(
      [subprotocol = choose_subprotocol(upgrade)](websocket::response_type& response) {
        if (!subprotocol.empty()) response.set(http::field::sec_websocket_protocol, subprotocol);
      }));
  ws_.async_accept(upgrade, [self = shared_from_this()](error_code ec) { self->on_accept(ec); });
}

void Session::on_accept(error_code ec) {
  if (ec) return finish();
  state_ = State::awaiting_connect;
  last_received_ = Clock::now();
  arm_watchdog(hub_->options().connect_timeout);
  read_more();
}

void Session::read_more() {
  ws_.async_read_some(
      read_buffer_.prepare(kReadChunk),
      [self = shared_from_this()](error_code ec, std::size_t n) { self->on_read(ec, n); });
}

void Session::on_read(error_code ec, std::size_t bytes) {
  if (ec) return drop();
  read_buffer_.commit(bytes);
  last_received_ = Clock::now();
  if (state_ == State::awaiting_connect || state_ == State::connected) {
    const auto data = read_buffer_.data();
    parser_.feed(std::string_view(static_cast<const char*>(data.data()), data.size()));
    drain_parser();
  }
  read_buffer_.consume(read_buffer_.size());
  read_more();
}

void Session::drain_parser() {
  while (state_ == State::awaiting_connect || state_ == State::connected) {
    auto result = parser_.next();
    if (std::holds_alternative<NeedMore>(result)) return;
    if (auto* error = std::get_if<ParseError>(&result)) return refuse(error->message, nullptr);
    handle(std::get<Frame>(result));
  }
}

void Session::handle(const Frame& frame) {
  const auto& command = frame.command;
  if (state_ == State::awaiting_connect) {
    if (command == "CONNECT" || command == "STOMP") return on_connect(frame);
    return refuse("expected CONNECT, got " + command, &frame);
  }
  if (command == "SUBSCRIBE") return on_subscribe(frame);
  if (command == "UNSUBSCRIBE") return on_unsubscribe(frame);
  if (command == "DISCONNECT") return on_disconnect(frame);
  // Topics deliver once and keep nothing to redeliver, so acknowledgements change nothing.
  if (command == "ACK" || command == "NACK") return receipt_for(frame);
  if (command == "SEND") return refuse("clients cannot publish", &frame);
  if (command == "BEGIN" || command == "COMMIT" || command == "ABORT") {
    return refuse("transactions are not supported", &frame);
  }
  if (command == "CONNECT" || command == "STOMP") return refuse("already connected", &frame);
  refuse("unknown command " + command, &frame);
}

void Session::on_connect(const Frame& frame) {
  const auto version = choose_version(frame);
  if (!version) {
    version_ = Version::v1_2;
    return refuse("supported protocol versions are 1.2,1.1,1.0", &frame,
                  {{"version", "1.2,1.1,1.0"}});
  }
  version_ = *version;
  parser_.set_version(version_);
  const auto* authorization = authorization_of(frame);
  if (authorization == nullptr) return refuse("authorization required", &frame);
  // A hook that throws (the service's store failing) refuses this client instead of
  // escaping the handler and ending the I/O thread.
  std::optional<Principal> principal;
  try {
    if (hub_->hooks().authenticate) principal = hub_->hooks().authenticate(*authorization);
  } catch (const std::exception& error) {
    std::cerr << "ternova-service: checking a CONNECT failed: " << error.what() << '\n';
    return refuse("the access token could not be checked, try again later", &frame);
  }
  if (!principal) return refuse("invalid or expired access token", &frame);
  principal_ = std::move(*principal);

  const auto& options = hub_->options();
  Frame connected{"CONNECTED", {{"version", std::string(version_text(version_))}}, {}};
  if (version_ != Version::v1_0) {
    const auto heart_beat = parse_heart_beat(frame.header("heart-beat"));
    if (!heart_beat) return refuse("invalid heart-beat header", &frame);
    send_interval_ = agree(heart_beat->receive_ms, options.heart_beat_send);
    receive_interval_ = agree(heart_beat->send_ms, options.heart_beat_receive);
    connected.headers.emplace_back("heart-beat",
                                   std::to_string(options.heart_beat_send.count()) + "," +
                                       std::to_string(options.heart_beat_receive.count()));
  }
  connected.headers.emplace_back("session", id_);
  connected.headers.emplace_back("server", "ternova-service");
  state_ = State::connected;
  hub_->identify(this, principal_.user_id);
  send(connected);
  receipt_for(frame);

  watchdog_timer_.cancel();
  if (receive_interval_.count() > 0) arm_watchdog(receive_interval_);
  if (send_interval_.count() > 0) arm_heart_beat(send_interval_);
}

std::optional<bool> Session::may_subscribe(const std::string& destination) {
  try {
    return hub_->hooks().may_subscribe && hub_->hooks().may_subscribe(principal_, destination);
  } catch (const std::exception& error) {
    std::cerr << "ternova-service: checking a subscription failed: " << error.what() << '\n';
    return std::nullopt;
  }
}

void Session::on_subscribe(const Frame& frame) {
  const auto* id = frame.header("id");
  const auto* destination = frame.header("destination");
  if (id == nullptr || destination == nullptr || destination->empty()) {
    return refuse("SUBSCRIBE needs id and destination", &frame);
  }
  if (subscriptions_.contains(*id))
    return refuse("subscription id " + *id + " is already in use", &frame);
  if (subscriptions_.size() == hub_->options().max_subscriptions) {
    return refuse("too many subscriptions (at most " +
                      std::to_string(hub_->options().max_subscriptions) + ")",
                  &frame);
  }
  const auto allowed = may_subscribe(*destination);
  if (!allowed) return refuse("the subscription could not be checked, try again later", &frame);
  if (!*allowed) return refuse("not allowed to subscribe to " + *destination, &frame);
  subscriptions_.emplace(*id, *destination);
  hub_->route(*destination, this);
  receipt_for(frame);
}

void Session::on_unsubscribe(const Frame& frame) {
  const auto* id = frame.header("id");
  if (id == nullptr) return refuse("UNSUBSCRIBE needs id", &frame);
  if (const auto it = subscriptions_.find(*id); it != subscriptions_.end()) {
    hub_->unroute(it->second, this);
    subscriptions_.erase(it);
  }
  receipt_for(frame);
}

void Session::on_disconnect(const Frame& frame) {
  receipt_for(frame);
  close_after_writes(websocket::close_code::normal);
}

void Session::on_deliver(const std::string& destination, const std::string& body) {
  if (state_ != State::connected) return;
  for (const auto& [id, subscribed] : subscriptions_) {
    if (subscribed != destination) continue;
    send(Frame{"MESSAGE",
               {{"destination", destination},
                {"subscription", id},
                {"message-id", std::to_string(hub_->next_message_id())},
                {"content-type", "application/json"},
                {"content-length", std::to_string(body.size())}},
               body});
  }
}

// A subscription the user may no longer hear ends without a word to the client. STOMP has no
// frame for an unsubscription the server makes, and an ERROR would close the connection and
// with it the subscriptions the user keeps at other clinics. The client learns of the change
// from the API, and a new SUBSCRIBE to the topic is refused with an ERROR. Deliveries queued
// on this strand after the review find the subscription gone, and a check failing here ends
// the subscription rather than keep one that may no longer be allowed.
void Session::on_review() {
  if (state_ != State::connected) return;
  for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
    if (may_subscribe(it->second).value_or(false)) {
      ++it;
      continue;
    }
    hub_->unroute(it->second, this);
    it = subscriptions_.erase(it);
  }
}

void Session::receipt_for(const Frame& frame) {
  if (const auto* receipt = frame.header("receipt"))
    send(Frame{"RECEIPT", {{"receipt-id", *receipt}}, {}});
}

// Answers with an ERROR frame and ends the connection, as STOMP requires after an ERROR.
void Session::refuse(const std::string& message, const Frame* cause,
                     std::vector<std::pair<std::string, std::string>> extra) {
  Frame error{"ERROR", {{"message", message}}, message};
  if (cause != nullptr) {
    if (const auto* receipt = cause->header("receipt"))
      error.headers.emplace_back("receipt-id", *receipt);
  }
  for (auto& header : extra) error.headers.push_back(std::move(header));
  error.headers.emplace_back("content-type", "text/plain");
  error.headers.emplace_back("content-length", std::to_string(error.body.size()));
  send(error);
  close_after_writes(websocket::close_code::policy_error);
}

void Session::send(const Frame& frame) { enqueue(serialize(frame, version_)); }

void Session::enqueue(std::string bytes) {
  if (state_ == State::closing || state_ == State::closed) return;
  queued_bytes_ += bytes.size();
  if (queued_bytes_ > hub_->options().max_queued_bytes) return drop();
  queue_.push_back(std::move(bytes));
  if (!writing_) write_next();
}

void Session::write_next() {
  if (queue_.empty()) {
    if (close_code_) start_close();
    return;
  }
  writing_ = true;
  ws_.text(true);
  ws_.async_write(net::buffer(queue_.front()),
                  [self = shared_from_this()](error_code ec, std::size_t) { self->on_write(ec); });
}

void Session::on_write(error_code ec) {
  writing_ = false;
  if (ec) return drop();
  queued_bytes_ -= queue_.front().size();
  queue_.pop_front();
  last_sent_ = Clock::now();
  write_next();
}

void Session::close_after_writes(websocket::close_code code) {
  if (state_ == State::closed || close_code_) return;
  if (state_ == State::handshake) return drop();
  close_code_ = code;
  state_ = State::closing;
  // A peer that stops reading would otherwise keep the flush and the close waiting forever.
  arm_watchdog(std::chrono::seconds(30));
  if (!writing_) write_next();
}

void Session::start_close() {
  heart_beat_timer_.cancel();
  ws_.async_close(*close_code_, [self = shared_from_this()](error_code) { self->drop(); });
}

// Ends the connection at once: the peer is gone, silent, or too slow.
void Session::drop() {
  error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).close();
  finish();
}

void Session::finish() {
  if (state_ == State::closed) return;
  state_ = State::closed;
  heart_beat_timer_.cancel();
  watchdog_timer_.cancel();
  hub_->remove_session(this);
  subscriptions_.clear();
}

// A line feed goes out whenever nothing else has for a whole interval, so the client never
// waits much longer than the agreed interval between two signs of life.
void Session::arm_heart_beat(Clock::duration delay) {
  heart_beat_timer_.expires_after(delay);
  heart_beat_timer_.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || self->state_ != State::connected) return;
    const auto quiet = Clock::now() - self->last_sent_;
    if (quiet < self->send_interval_) return self->arm_heart_beat(self->send_interval_ - quiet);
    if (!self->writing_) self->enqueue("\n");
    self->arm_heart_beat(self->send_interval_);
  });
}

// Before CONNECT: the connect deadline. After: silence of twice the agreed client interval
// means the client is gone. While closing: a bound on the last writes and the close handshake.
void Session::arm_watchdog(std::chrono::milliseconds period) {
  watchdog_timer_.expires_after(period);
  watchdog_timer_.async_wait([self = shared_from_this(), period](error_code ec) {
    if (ec || self->state_ == State::closed) return;
    if (self->state_ == State::connected) {
      if (Clock::now() - self->last_received_ <= 2 * period) return self->arm_watchdog(period);
    }
    self->drop();
  });
}

}  // namespace ternova::service::broker

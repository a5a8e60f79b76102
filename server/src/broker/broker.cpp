// clang-format off
#include <utility>  // before Asio on g++ 12
// clang-format on

#include "broker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ternova::service::broker {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

// Subprotocols in order of preference; each names the STOMP version it carries.
constexpr std::array<std::string_view, 3> kSubprotocols{"v12.stomp", "v11.stomp", "v10.stomp"};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

template <typename Visit>
void for_each_item(std::string_view list, Visit visit) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    visit(trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

std::string choose_subprotocol(const http::request<http::string_body>& upgrade) {
  std::size_t best = kSubprotocols.size();
  const auto [first, last] = upgrade.equal_range(http::field::sec_websocket_protocol);
  for (auto field = first; field != last; ++field) {
    for_each_item(field->value(), [&](std::string_view offered) {
      for (std::size_t i = 0; i < best; ++i) {
        if (offered == kSubprotocols[i]) best = i;
      }
    });
  }
  return best < kSubprotocols.size() ? std::string(kSubprotocols[best]) : std::string();
}

std::optional<Version> choose_version(const Frame& connect) {
  const auto* accepted = connect.header("accept-version");
  if (accepted == nullptr) return Version::v1_0;
  std::optional<Version> best;
  for_each_item(*accepted, [&](std::string_view offered) {
    std::optional<Version> version;
    if (offered == "1.0") version = Version::v1_0;
    if (offered == "1.1") version = Version::v1_1;
    if (offered == "1.2") version = Version::v1_2;
    if (version && (!best || *version > *best)) best = version;
  });
  return best;
}

struct HeartBeat {
  std::uint64_t send_ms = 0;     // what the client can send
  std::uint64_t receive_ms = 0;  // what the client wants to receive
};

std::optional<HeartBeat> parse_heart_beat(const std::string* text) {
  if (text == nullptr) return HeartBeat{};
  const auto comma = text->find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto number = [](std::string_view part) -> std::optional<std::uint64_t> {
    part = trim(part);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size() || part.empty()) return std::nullopt;
    return value;
  };
  const auto send = number(std::string_view(*text).substr(0, comma));
  const auto receive = number(std::string_view(*text).substr(comma + 1));
  if (!send || !receive) return std::nullopt;
  return HeartBeat{*send, *receive};
}

// Agreed interval: none when either side does not take part, else the slower of the two.
std::chrono::milliseconds agree(std::uint64_t client_ms, std::chrono::milliseconds server) {
  if (client_ms == 0 || server.count() == 0) return std::chrono::milliseconds{0};
  // Beyond a day a heart-beat means nothing; the cap keeps the arithmetic in range.
  constexpr std::uint64_t kDay = 24ull * 60 * 60 * 1000;
  return std::max(std::chrono::milliseconds(std::min(client_ms, kDay)), server);
}

const std::string* authorization_of(const Frame& connect) {
  for (const auto& [name, value] : connect.headers) {
    if (beast::iequals(name, "authorization")) return &value;
  }
  return nullptr;
}

}  // namespace

class Session;

struct Broker::Hub {
  Hub(net::any_io_executor executor_in, BrokerHooks hooks_in, BrokerOptions options_in)
      : executor(std::move(executor_in)), hooks(std::move(hooks_in)), options(options_in) {}

  net::any_io_executor executor;
  BrokerHooks hooks;
  BrokerOptions options;
  std::atomic<std::uint64_t> next_message_id{1};
  std::atomic<std::uint64_t> next_session_id{1};

  mutable std::mutex mutex;
  bool stopped = false;
  std::unordered_map<const Session*, std::weak_ptr<Session>> sessions;
  // destination → the sessions subscribed to it, with their number of subscriptions there
  std::unordered_map<std::string, std::unordered_map<const Session*, std::size_t>> routes;

  bool add_session(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    sessions.emplace(session.get(), session);
    return true;
  }

  void remove_session(const Session* session) {
    std::lock_guard lock(mutex);
    sessions.erase(session);
    for (auto it = routes.begin(); it != routes.end();) {
      it->second.erase(session);
      it = it->second.empty() ? routes.erase(it) : std::next(it);
    }
  }

  void route(const std::string& destination, const Session* session) {
    std::lock_guard lock(mutex);
    ++routes[destination][session];
  }

  void unroute(const std::string& destination, const Session* session) {
    std::lock_guard lock(mutex);
    const auto it = routes.find(destination);
    if (it == routes.end()) return;
    const auto entry = it->second.find(session);
    if (entry != it->second.end() && --entry->second == 0) it->second.erase(entry);
    if (it->second.empty()) routes.erase(it);
  }

  std::vector<std::shared_ptr<Session>> subscribers(const std::string& destination) const {
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard lock(mutex);
    const auto it = routes.find(destination);
    if (it == routes.end()) return out;
    for (const auto& [session, count] : it->second) {
      const auto known = sessions.find(session);
      if (known == sessions.end()) continue;
      if (auto alive = known->second.lock()) out.push_back(std::move(alive));
    }
    return out;
  }
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::shared_ptr<Broker::Hub> hub, tcp::socket socket)
      : hub_(std::move(hub)),
        ws_(std::move(socket)),
        parser_(hub_->options.frame_limits),
        heart_beat_timer_(ws_.get_executor()),
        watchdog_timer_(ws_.get_executor()),
        id_("session-" + std::to_string(hub_->next_session_id++)) {}

  void start(http::request<http::string_body> upgrade) {
    if (!hub_->add_session(shared_from_this())) {
      beast::get_lowest_layer(ws_).close();
      return;
    }
    net::dispatch(ws_.get_executor(),
                  [self = shared_from_this(), upgrade = std::move(upgrade)]() mutable {
                    self->do_accept(std::move(upgrade));
                  });
  }

  // Any thread.
  void deliver(std::shared_ptr<const std::string> destination,
               std::shared_ptr<const std::string> body) {
    net::post(ws_.get_executor(), [self = shared_from_this(), destination, body] {
      self->on_deliver(*destination, *body);
    });
  }

  // Any thread.
  void shutdown() {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      self->close_after_writes(websocket::close_code::going_away);
    });
  }

 private:
  enum class State { handshake, awaiting_connect, connected, closing, closed };

  void do_accept(http::request<http::string_body> upgrade) {
    ws_.set_option(websocket::stream_base::timeout{std::chrono::seconds(30),
                                                   websocket::stream_base::none(), false});
    // Frames are limited by the STOMP parser as they stream in, whatever the message size.
    ws_.read_message_max(0);
    ws_.set_option(websocket::stream_base::decorator(
        [subprotocol = choose_subprotocol(upgrade)](websocket::response_type& response) {
          if (!subprotocol.empty()) response.set(http::field::sec_websocket_protocol, subprotocol);
        }));
    ws_.async_accept(upgrade, [self = shared_from_this()](error_code ec) { self->on_accept(ec); });
  }

  void on_accept(error_code ec) {
    if (ec) return finish();
    state_ = State::awaiting_connect;
    last_received_ = Clock::now();
    arm_watchdog(hub_->options.connect_timeout);
    read_more();
  }

  void read_more() {
    ws_.async_read_some(
        read_buffer_.prepare(kReadChunk),
        [self = shared_from_this()](error_code ec, std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(error_code ec, std::size_t bytes) {
    if (ec) return finish();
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

  void drain_parser() {
    while (state_ == State::awaiting_connect || state_ == State::connected) {
      auto result = parser_.next();
      if (std::holds_alternative<NeedMore>(result)) return;
      if (auto* error = std::get_if<ParseError>(&result)) return refuse(error->message, nullptr);
      handle(std::get<Frame>(result));
    }
  }

  void handle(const Frame& frame) {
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

  void on_connect(const Frame& frame) {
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
      if (hub_->hooks.authenticate) principal = hub_->hooks.authenticate(*authorization);
    } catch (const std::exception& error) {
      std::cerr << "ternova-service: checking a CONNECT failed: " << error.what() << '\n';
      return refuse("the access token could not be checked, try again later", &frame);
    }
    if (!principal) return refuse("invalid or expired access token", &frame);
    principal_ = std::move(*principal);

    Frame connected{"CONNECTED", {{"version", std::string(version_text(version_))}}, {}};
    if (version_ != Version::v1_0) {
      const auto heart_beat = parse_heart_beat(frame.header("heart-beat"));
      if (!heart_beat) return refuse("invalid heart-beat header", &frame);
      send_interval_ = agree(heart_beat->receive_ms, hub_->options.heart_beat_send);
      receive_interval_ = agree(heart_beat->send_ms, hub_->options.heart_beat_receive);
      connected.headers.emplace_back("heart-beat",
                                     std::to_string(hub_->options.heart_beat_send.count()) + "," +
                                         std::to_string(hub_->options.heart_beat_receive.count()));
    }
    connected.headers.emplace_back("session", id_);
    connected.headers.emplace_back("server", "ternova-service");
    state_ = State::connected;
    send(connected);
    receipt_for(frame);

    watchdog_timer_.cancel();
    if (receive_interval_.count() > 0) arm_watchdog(receive_interval_);
    if (send_interval_.count() > 0) arm_heart_beat(send_interval_);
  }

  void on_subscribe(const Frame& frame) {
    const auto* id = frame.header("id");
    const auto* destination = frame.header("destination");
    if (id == nullptr || destination == nullptr || destination->empty()) {
      return refuse("SUBSCRIBE needs id and destination", &frame);
    }
    if (subscriptions_.contains(*id))
      return refuse("subscription id " + *id + " is already in use", &frame);
    if (subscriptions_.size() == hub_->options.max_subscriptions) {
      return refuse("too many subscriptions (at most " +
                        std::to_string(hub_->options.max_subscriptions) + ")",
                    &frame);
    }
    bool allowed = false;
    try {
      allowed = hub_->hooks.may_subscribe && hub_->hooks.may_subscribe(principal_, *destination);
    } catch (const std::exception& error) {
      std::cerr << "ternova-service: checking a SUBSCRIBE failed: " << error.what() << '\n';
      return refuse("the subscription could not be checked, try again later", &frame);
    }
    if (!allowed) return refuse("not allowed to subscribe to " + *destination, &frame);
    subscriptions_.emplace(*id, *destination);
    hub_->route(*destination, this);
    receipt_for(frame);
  }

  void on_unsubscribe(const Frame& frame) {
    const auto* id = frame.header("id");
    if (id == nullptr) return refuse("UNSUBSCRIBE needs id", &frame);
    if (const auto it = subscriptions_.find(*id); it != subscriptions_.end()) {
      hub_->unroute(it->second, this);
      subscriptions_.erase(it);
    }
    receipt_for(frame);
  }

  void on_disconnect(const Frame& frame) {
    receipt_for(frame);
    close_after_writes(websocket::close_code::normal);
  }

  void on_deliver(const std::string& destination, const std::string& body) {
    if (state_ != State::connected) return;
    for (const auto& [id, subscribed] : subscriptions_) {
      if (subscribed != destination) continue;
      send(Frame{"MESSAGE",
                 {{"destination", destination},
                  {"subscription", id},
                  {"message-id", std::to_string(hub_->next_message_id++)},
                  {"content-type", "application/json"},
                  {"content-length", std::to_string(body.size())}},
                 body});
    }
  }

  void receipt_for(const Frame& frame) {
    if (const auto* receipt = frame.header("receipt"))
      send(Frame{"RECEIPT", {{"receipt-id", *receipt}}, {}});
  }

  // Answers with an ERROR frame and ends the connection, as STOMP requires after an ERROR.
  void refuse(const std::string& message, const Frame* cause,
              std::vector<std::pair<std::string, std::string>> extra = {}) {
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

  void send(const Frame& frame) { enqueue(serialize(frame, version_)); }

  void enqueue(std::string bytes) {
    if (state_ == State::closing || state_ == State::closed) return;
    queued_bytes_ += bytes.size();
    if (queued_bytes_ > hub_->options.max_queued_bytes) return drop();
    queue_.push_back(std::move(bytes));
    if (!writing_) write_next();
  }

  void write_next() {
    if (queue_.empty()) {
      if (close_code_) start_close();
      return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(
        net::buffer(queue_.front()),
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_write(ec); });
  }

  void on_write(error_code ec) {
    writing_ = false;
    if (ec) return drop();
    queued_bytes_ -= queue_.front().size();
    queue_.pop_front();
    last_sent_ = Clock::now();
    write_next();
  }

  void close_after_writes(websocket::close_code code) {
    if (state_ == State::closed || close_code_) return;
    if (state_ == State::handshake) return drop();
    close_code_ = code;
    state_ = State::closing;
    // A peer that stops reading would otherwise keep the flush and the close waiting forever.
    arm_watchdog(std::chrono::seconds(30));
    if (!writing_) write_next();
  }

  void start_close() {
    heart_beat_timer_.cancel();
    ws_.async_close(*close_code_, [self = shared_from_this()](error_code) { self->drop(); });
  }

  // Ends the connection at once: the peer is gone, silent, or too slow.
  void drop() {
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
    finish();
  }

  void finish() {
    if (state_ == State::closed) return;
    state_ = State::closed;
    heart_beat_timer_.cancel();
    watchdog_timer_.cancel();
    hub_->remove_session(this);
    subscriptions_.clear();
  }

  // A line feed goes out whenever nothing else has for a whole interval, so the client never
  // waits much longer than the agreed interval between two signs of life.
  void arm_heart_beat(Clock::duration delay) {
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
  void arm_watchdog(std::chrono::milliseconds period) {
    watchdog_timer_.expires_after(period);
    watchdog_timer_.async_wait([self = shared_from_this(), period](error_code ec) {
      if (ec || self->state_ == State::closed) return;
      if (self->state_ == State::connected) {
        if (Clock::now() - self->last_received_ <= 2 * period) return self->arm_watchdog(period);
      }
      self->drop();
    });
  }

  std::shared_ptr<Broker::Hub> hub_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer read_buffer_;
  FrameParser parser_;
  net::steady_timer heart_beat_timer_;
  net::steady_timer watchdog_timer_;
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
  std::optional<websocket::close_code> close_code_;
};

Broker::Broker(net::any_io_executor executor, BrokerHooks hooks, BrokerOptions options)
    : hub_(std::make_shared<Hub>(std::move(executor), std::move(hooks), options)) {}

Broker::~Broker() { stop(); }

void Broker::accept(beast::tcp_stream stream, http::request<http::string_body> upgrade) {
  // The session runs on a strand of its own, whatever executor the listener used.
  auto incoming = stream.release_socket();
  error_code ec;
  const auto endpoint = incoming.local_endpoint(ec);
  if (ec) return;
  tcp::socket socket(net::make_strand(hub_->executor));
  const auto handle = incoming.release(ec);
  if (ec) return;
  socket.assign(endpoint.protocol(), handle, ec);
  if (ec) return;
  std::make_shared<Session>(hub_, std::move(socket))->start(std::move(upgrade));
}

void Broker::publish(std::string_view destination, std::string body) {
  const auto target = std::make_shared<const std::string>(destination);
  const auto payload = std::make_shared<const std::string>(std::move(body));
  for (const auto& session : hub_->subscribers(*target)) session->deliver(target, payload);
}

void Broker::stop() {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(hub_->mutex);
    hub_->stopped = true;
    for (const auto& [key, session] : hub_->sessions) {
      if (auto alive = session.lock()) open.push_back(std::move(alive));
    }
  }
  for (const auto& session : open) session->shutdown();
}

std::size_t Broker::session_count() const {
  std::lock_guard lock(hub_->mutex);
  return hub_->sessions.size();
}

}  // namespace ternova::service::broker

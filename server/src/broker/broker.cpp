// clang-format off
#include <utility>  // before Asio on g++ 12
// clang-format on

#include "broker.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "hub.h"
#include "session.h"

namespace ternova::service::broker {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

Broker::Broker(net::any_io_executor executor, BrokerHooks hooks, BrokerOptions options)
    : hub_(std::make_shared<Hub>(std::move(executor), std::move(hooks), options)) {}

Broker::~Broker() { stop(); }

void Broker::accept(beast::tcp_stream stream, http::request<http::string_body> upgrade) {
  // The session runs on a strand of its own, whatever executor the listener used.
  auto incoming = stream.release_socket();
  boost::system::error_code ec;
  // The protocol (IPv4 or IPv6) is read before release(), because assign() needs it and a released
  // socket has no endpoint left to ask.
  const auto endpoint = incoming.local_endpoint(ec);
  if (ec) return;
  tcp::socket socket(net::make_strand(hub_->executor()));
  const auto handle = incoming.release(ec);
  if (ec) return;
  socket.assign(endpoint.protocol(), handle, ec);
  if (ec) return;
  // Neither the broker nor the hub keeps an owning pointer to the session; the hub's table holds a
  // weak one.
  std::make_shared<Session>(hub_, std::move(socket))->start(std::move(upgrade));
}

void Broker::publish(std::string_view destination, std::string body) {
  // Destination and body are copied once and shared as const by every receiving session. A session
  // with three subscriptions here is listed once, so it gets one deliver() call.
  const auto target = std::make_shared<const std::string>(destination);
  const auto payload = std::make_shared<const std::string>(std::move(body));
  for (const auto& session : hub_->subscribers(*target)) session->deliver(target, payload);
}

void Broker::review_access(std::string_view user_id) {
  for (const auto& session : hub_->sessions_of(user_id)) session->review_subscriptions();
}

void Broker::stop() {
  // The hub refuses new sessions before it hands out this list. The destructor calls stop() again,
  // so a session still registered then gets a second shutdown().
  for (const auto& session : hub_->stop()) session->shutdown();
}

std::size_t Broker::session_count() const { return hub_->session_count(); }

}  // namespace ternova::service::broker

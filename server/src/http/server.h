// HTTP/1.1 listener: one session object per connection, explicit limits and time-outs,
// CORS for the configured origins, WebSocket upgrades handed to the broker.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "http/message.h"

namespace ternova::service::http {

struct Limits {
  std::size_t header_bytes = 16 * 1024;
  std::size_t json_body_bytes = 1024 * 1024;
  std::size_t upload_body_bytes = 10 * 1024 * 1024;
  std::chrono::seconds read_timeout{30};   // for one request once it has started
  std::chrono::seconds idle_timeout{60};   // between requests on a kept-alive connection
  std::chrono::seconds write_timeout{30};
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  std::set<std::string> cors_origins{"app://localhost"};
  // WebSocket upgrades on this path go to the upgrade handler; others are plain requests.
  std::string upgrade_path = "/ws";
  Limits limits;
};

using RequestHandler = std::function<Response(Request&)>;
using UpgradeHandler = std::function<void(boost::beast::tcp_stream, RawRequest)>;

class Server {
 public:
  Server(boost::asio::io_context& io, ServerOptions options, RequestHandler handler,
         UpgradeHandler upgrade);
  ~Server();
  // Binds and starts accepting; throws when the address cannot be bound.
  void start();
  unsigned short port() const { return port_; }
  // Stops accepting, closes idle connections and lets the others finish the answer they are
  // writing.
  void stop();

  class Session;

 private:
  void accept_next();
  void register_session(const std::shared_ptr<Session>& session);

  boost::asio::io_context& io_;
  ServerOptions options_;
  RequestHandler handler_;
  UpgradeHandler upgrade_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::mutex sessions_mutex_;
  std::list<std::weak_ptr<Session>> sessions_;
  bool stopping_ = false;
};

// Adds the CORS answer headers for an allowed origin; answers a preflight outright.
std::optional<Response> cors_preflight(const RawRequest& request, const std::set<std::string>& origins);
void add_cors_headers(const RawRequest& request, const std::set<std::string>& origins,
                      Response& response);

}  // namespace ternova::service::http

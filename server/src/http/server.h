// HTTP/1.1 listener: one session object per connection, explicit limits and time-outs,
// CORS for the configured origins, WebSocket upgrades handed to the broker.
#pragma once

#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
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
  // Bodies being read or handled across all connections; each route has its own limit too.
  std::size_t body_bytes_in_flight = 64 * 1024 * 1024;
  std::chrono::seconds read_timeout{30};   // for one request once it has started
  std::chrono::seconds idle_timeout{60};   // between requests on a kept-alive connection
  std::chrono::seconds write_timeout{30};
  // Descriptors kept free below the process's limit for the database, uploads and the log:
  // a connection that would take one of them is refused at once.
  int reserved_descriptors = 64;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  std::set<std::string> cors_origins{"app://localhost"};
  // WebSocket upgrades on this path go to the upgrade handler; others are plain requests.
  std::string upgrade_path = "/ws";
  Limits limits;
};

// Decided from a request's header alone, before any byte of its body is read.
struct Admission {
  std::size_t body_limit = 0;
  std::string too_large;             // the 413 message past body_limit
  std::optional<Response> refusal;   // answered at once; the body is never read
};

// Asked only for requests that announce a body; `head` has an empty body.
using AdmitHandler = std::function<Admission(Request& head)>;
using RequestHandler = std::function<Response(Request&)>;
using UpgradeHandler = std::function<void(boost::beast::tcp_stream, RawRequest)>;

class Server {
 public:
  // `handlers` runs the request handlers, which may block on the database for as long as a query
  // takes; the io threads meanwhile go on reading and writing every other connection.
  Server(boost::asio::io_context& io, boost::asio::any_io_executor handlers, ServerOptions options,
         AdmitHandler admit, RequestHandler handler, UpgradeHandler upgrade);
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
  void retry_accept_later();
  void refuse_connection(boost::asio::ip::tcp::socket socket);
  // Writes a line to the log at most once a second, so a storm of failures cannot fill it.
  void log_rarely(std::string_view line);
  void register_session(const std::shared_ptr<Session>& session);

  boost::asio::io_context& io_;
  boost::asio::any_io_executor handlers_;
  ServerOptions options_;
  AdmitHandler admit_;
  RequestHandler handler_;
  UpgradeHandler upgrade_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer accept_retry_;
  std::chrono::steady_clock::time_point last_log_{};
  int descriptor_ceiling_ = 0;
  unsigned short port_ = 0;
  std::mutex sessions_mutex_;
  std::list<std::weak_ptr<Session>> sessions_;
  bool stopping_ = false;
  std::atomic<std::size_t> body_bytes_in_flight_{0};
};

// Adds the CORS answer headers for an allowed origin; answers a preflight outright.
std::optional<Response> cors_preflight(const RawRequest& request, const std::set<std::string>& origins);
void add_cors_headers(const RawRequest& request, const std::set<std::string>& origins,
                      Response& response);

}  // namespace ternova::service::http

#include "http/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <atomic>
#include <iostream>

namespace ternova::service::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

namespace {

bool is_multipart(const RawRequest& request) {
  auto type = request[beast_http::field::content_type];
  return type.size() >= 19 && beast::iequals(type.substr(0, 19), "multipart/form-data");
}

beast_http::response<beast_http::string_body> to_wire(const RawRequest& request, Response response,
                                                      bool keep_alive) {
  beast_http::response<beast_http::string_body> wire{static_cast<beast_http::status>(response.status),
                                                     request.version()};
  wire.set(beast_http::field::server, "ternova-service");
  wire.set("X-Content-Type-Options", "nosniff");
  if (!response.content_type.empty()) wire.set(beast_http::field::content_type, response.content_type);
  for (auto& [name, value] : response.headers) wire.insert(name, value);
  wire.keep_alive(keep_alive);
  if (request.method() == beast_http::verb::head) {
    wire.content_length(response.body.size());
  } else {
    wire.body() = std::move(response.body);
    wire.prepare_payload();
  }
  return wire;
}

}  // namespace

class Server::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

  asio::awaitable<void> run();
  asio::any_io_executor stream_executor() { return stream_.get_executor(); }

  void stop() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      self->stopping_ = true;
      if (self->idle_) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        self->stream_.socket().close(ignored);
      }
    });
  }

 private:
  asio::awaitable<void> write(beast_http::response<beast_http::string_body> response);
  asio::awaitable<void> refuse(const RawRequest& request, unsigned status, std::string_view message);

  beast::tcp_stream stream_;
  Server& server_;
  beast::flat_buffer buffer_;
  bool idle_ = false;
  bool stopping_ = false;
};

asio::awaitable<void> Server::Session::write(beast_http::response<beast_http::string_body> response) {
  stream_.expires_after(server_.options_.limits.write_timeout);
  co_await beast_http::async_write(stream_, response, kUseTuple);
}

// Answers a request that broke a limit, then closes without resetting the connection under
// the client while it may still be sending, so that it can read the answer.
asio::awaitable<void> Server::Session::refuse(const RawRequest& request, unsigned status,
                                              std::string_view message) {
  Response response = Response::error(status, message);
  add_cors_headers(request, server_.options_.cors_origins, response);
  co_await write(to_wire(request, std::move(response), false));
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::array<char, 16 * 1024> sink{};
  std::size_t drained = 0;
  stream_.expires_after(std::chrono::seconds(2));
  while (drained < 16 * 1024 * 1024) {
    auto [read_ec, n] = co_await stream_.async_read_some(asio::buffer(sink), kUseTuple);
    if (read_ec) break;
    drained += n;
  }
  stream_.socket().close(ec);
}

asio::awaitable<void> Server::Session::run() {
  const auto& limits = server_.options_.limits;
  for (;;) {
    beast_http::request_parser<beast_http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
    // The real limit depends on the content type, known once the header is in.
    parser.body_limit(boost::none);

    if (stopping_) break;
    idle_ = true;
    stream_.expires_after(limits.idle_timeout);
    auto [header_ec, header_n] = co_await beast_http::async_read_header(stream_, buffer_, parser, kUseTuple);
    idle_ = false;
    if (header_ec == beast_http::error::header_limit) {
      RawRequest empty;
      co_await refuse(empty, 431, "Phần đầu của yêu cầu quá lớn.");
      co_return;
    }
    if (header_ec) break;

    auto target = parser.get().target();
    auto upgrade_path = target.substr(0, target.find('?'));
    if (beast::websocket::is_upgrade(parser.get()) && upgrade_path == server_.options_.upgrade_path) {
      stream_.expires_never();
      server_.upgrade_(std::move(stream_), parser.release());
      co_return;
    }

    const bool multipart = is_multipart(parser.get());
    const std::size_t limit = multipart ? limits.upload_body_bytes : limits.json_body_bytes;
    const std::string_view too_large = multipart ? "Tệp tải lên quá lớn (tối đa 10 MB)."
                                                 : "Dữ liệu gửi lên quá lớn (tối đa 1 MB).";
    auto length = parser.content_length();
    if (length && *length > limit) {
      co_await refuse(parser.get(), 413, too_large);
      co_return;
    }
    parser.body_limit(limit);
    if (!parser.is_done() && beast::iequals(parser.get()[beast_http::field::expect], "100-continue")) {
      beast_http::response<beast_http::empty_body> proceed{beast_http::status::continue_, parser.get().version()};
      stream_.expires_after(limits.write_timeout);
      auto [continue_ec, continue_n] = co_await beast_http::async_write(stream_, proceed, kUseTuple);
      if (continue_ec) break;
    }
    if (!parser.is_done()) {
      stream_.expires_after(limits.read_timeout);
      auto [body_ec, body_n] = co_await beast_http::async_read(stream_, buffer_, parser, kUseTuple);
      if (body_ec == beast_http::error::body_limit) {
        co_await refuse(parser.get(), 413, too_large);
        co_return;
      }
      if (body_ec) break;
    }

    RawRequest request = parser.release();
    Response response;
    if (auto preflight = cors_preflight(request, server_.options_.cors_origins)) {
      response = std::move(*preflight);
      add_cors_headers(request, server_.options_.cors_origins, response);
    } else {
      Request view;
      view.raw = &request;
      std::string_view target(request.target().data(), request.target().size());
      auto question = target.find('?');
      view.path = url_decode(target.substr(0, question), false);
      if (question != std::string_view::npos) view.query = parse_query(target.substr(question + 1));
      try {
        response = server_.handler_(view);
      } catch (const std::exception& error) {
        std::cerr << "ternova-service: unhandled failure: " << error.what() << '\n';
        response = Response::error(500, "Máy chủ gặp lỗi, vui lòng thử lại sau.");
      }
      add_cors_headers(request, server_.options_.cors_origins, response);
    }
    const bool keep_alive = request.keep_alive() && !stopping_;
    co_await write(to_wire(request, std::move(response), keep_alive));
    if (!keep_alive) break;
  }
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream_.socket().close(ec);
}

Server::Server(asio::io_context& io, ServerOptions options, RequestHandler handler, UpgradeHandler upgrade)
    : io_(io),
      options_(std::move(options)),
      handler_(std::move(handler)),
      upgrade_(std::move(upgrade)),
      acceptor_(asio::make_strand(io)) {}

Server::~Server() = default;

void Server::start() {
  tcp::endpoint endpoint(asio::ip::make_address(options_.host), options_.port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  port_ = acceptor_.local_endpoint().port();
  accept_next();
}

void Server::accept_next() {
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      std::cerr << "ternova-service: accept failed: " << ec.message() << '\n';
    } else {
      auto session = std::make_shared<Session>(std::move(socket), *this);
      register_session(session);
      auto executor = session->stream_executor();
      asio::co_spawn(executor, [session]() { return session->run(); }, asio::detached);
    }
    accept_next();
  });
}

void Server::register_session(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(sessions_mutex_);
  sessions_.remove_if([](const std::weak_ptr<Session>& weak) { return weak.expired(); });
  if (stopping_) {
    session->stop();
  }
  sessions_.push_back(session);
}

void Server::stop() {
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
  });
  std::lock_guard lock(sessions_mutex_);
  stopping_ = true;
  for (auto& weak : sessions_) {
    if (auto session = weak.lock()) session->stop();
  }
}

std::optional<Response> cors_preflight(const RawRequest& request, const std::set<std::string>& origins) {
  if (request.method() != beast_http::verb::options) return std::nullopt;
  auto origin = request[beast_http::field::origin];
  if (origin.empty() || request[beast_http::field::access_control_request_method].empty()) {
    return std::nullopt;
  }
  if (!origins.contains(std::string(origin))) {
    return Response::error(403, "Nguồn gọi không được phép.");
  }
  Response response = Response::no_content();
  response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  response.headers.emplace_back("Access-Control-Allow-Headers",
                                "Authorization, Content-Type, Accept, X-Provider-Id");
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

void add_cors_headers(const RawRequest& request, const std::set<std::string>& origins, Response& response) {
  auto origin = request[beast_http::field::origin];
  if (origin.empty() || !origins.contains(std::string(origin))) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.headers.emplace_back("Vary", "Origin");
}

}  // namespace ternova::service::http

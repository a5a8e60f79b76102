/*
 * Accepts connections and runs each one as a coroutine that reads requests, has them checked and
 * answered, and writes the results. A request's header is read first; if a body follows,
 * admission, the declared length and a server-wide memory budget are checked before that body is
 * read. Handlers and the producers of streamed bodies run on a separate executor, while a
 * session's socket work stays on its own strand. The server holds weak pointers to its sessions,
 * and sessions hold a plain reference to the server, so the server must outlive them. Stopping
 * closes the acceptor and the idle connections and lets busy sessions finish their current answer.
 */
#include "http/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <limits>
#include <sstream>

namespace ternova::service::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
// Hands the error code back as part of a tuple instead of throwing, so a client that leaves is a
// plain branch in the coroutine.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

namespace {

// A share of the server-wide body budget, held for as long as a request's body lives.
class BodyReservation {
 public:
  // Adds `bytes` to the shared total only if the cap still holds; otherwise held() is false. A
  // failed exchange reloads `current` and the check runs again. Subtracting from the cap avoids
  // overflow: with a cap of 100 and 30 bytes wanted, a total of 70 passes and 71 is refused.
  BodyReservation(std::atomic<std::size_t>& in_flight, std::size_t bytes, std::size_t cap) {
    auto current = in_flight.load();
    do {
      if (bytes > cap || current > cap - bytes) return;
    } while (!in_flight.compare_exchange_weak(current, current + bytes));
    in_flight_ = &in_flight;
    bytes_ = bytes;
  }
  ~BodyReservation() {
    if (in_flight_) *in_flight_ -= bytes_;
  }
  // A copy would give the same bytes back twice.
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;
  bool held() const { return in_flight_ != nullptr; }

 private:
  std::atomic<std::size_t>* in_flight_ = nullptr;
  std::size_t bytes_ = 0;
};

// A request the parser refused as malformed. Other failures (the peer left, a time-out) leave
// nobody to answer.
bool malformed(const beast::error_code& ec) {
  // Any error of Beast's HTTP category serves to fetch that category for the comparison; socket
  // errors and time-outs belong to others.
  if (!ec || ec.category() != beast_http::make_error_code(beast_http::error::bad_method).category()) return false;
  // The header and body limits are in this category too and would count as malformed, so callers
  // must test for them first.
  return ec != beast_http::error::end_of_stream && ec != beast_http::error::partial_message &&
         ec != beast_http::error::need_more && ec != beast_http::error::need_buffer &&
         ec != beast_http::error::buffer_overflow;
}

// Beast waits for CR LF CR LF before it parses a header, so a header whose lines end with a
// bare LF would only wait out the time-out; it is refused as soon as it is in. Only the header
// is looked at: a body may hold any bytes.
bool bare_line_feed(std::string_view received) {
  // While the header is incomplete, `end` is npos and everything received so far is looked at.
  auto end = received.find("\r\n\r\n");
  auto header = received.substr(0, end);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == '\n' && (i == 0 || header[i - 1] != '\r')) return true;
  }
  return false;
}

Response bad_request() { return Response::error(400, "Yêu cầu HTTP không hợp lệ."); }

// The view keeps a pointer to `raw`, so it must be pointed at the new object when the message is
// moved. Path and query are the view's own strings and survive the move.
Request view_of(const RawRequest& raw) {
  Request view;
  view.raw = &raw;
  std::string_view target(raw.target().data(), raw.target().size());
  auto question = target.find('?');
  // In a path a plus sign is an ordinary character, so it is not decoded as a space.
  view.path = url_decode(target.substr(0, question), false);
  if (question != std::string_view::npos) view.query = parse_query(target.substr(question + 1));
  return view;
}

template <typename Body>
void set_header(beast_http::response<Body>& wire, Response& response, bool keep_alive) {
  wire.set(beast_http::field::server, "ternova-service");
  wire.set("X-Content-Type-Options", "nosniff");
  if (!response.content_type.empty()) wire.set(beast_http::field::content_type, response.content_type);
  // insert() keeps several headers of the same name, such as two cookies, where set() would leave
  // just the last.
  for (auto& [name, value] : response.headers) wire.insert(name, value);
  wire.keep_alive(keep_alive);
}

beast_http::response<beast_http::string_body> to_wire(const RawRequest& request, Response response,
                                                      bool keep_alive) {
  beast_http::response<beast_http::string_body> wire{static_cast<beast_http::status>(response.status),
                                                     request.version()};
  set_header(wire, response, keep_alive);
  if (request.method() == beast_http::verb::head) {
    // A HEAD answer states the length a GET would have, but carries no body.
    wire.content_length(response.body.size());
  } else {
    wire.body() = std::move(response.body);
    wire.prepare_payload();
  }
  return wire;
}

// Carries a streamed body from its producer, on a handler thread, to the session that writes it.
// A few pieces wait at most, so a slow client holds the producer back instead of filling memory.
class BodyPipe final : public BodyWriter, public std::enable_shared_from_this<BodyPipe> {
 public:
  enum class Next { piece, end, failed };

  // A producer waits for room at most `deadline`: the session has failed to send a piece by then,
  // or has stopped running at all when the service shuts down.
  BodyPipe(asio::any_io_executor session, std::chrono::steady_clock::duration deadline)
      : deadline_(deadline), ready_(std::move(session)) {
    // The timer is used as a signal: it does not run out by itself, and cancelling it wakes the
    // waiting session.
    ready_.expires_at(asio::steady_timer::time_point::max());
  }

  void write(std::string piece) override {
    // An empty piece must not reach the wire, since a chunk of size zero ends a chunked body.
    if (piece.empty()) return;
    std::unique_lock lock(mutex_);
    // Room is tested before the piece is added, so the queue may exceed the limit by one piece:
    // with 255 KiB waiting, a piece of 1 MiB still goes in. Without this, a piece larger than the
    // limit could never be sent.
    if (!room_.wait_for(lock, deadline_, [&] { return queued_bytes_ < kQueuedBytes || abandoned_; })) {
      // After one time-out the pipe stays abandoned, so later writes throw without waiting again.
      abandoned_ = true;
    }
    if (abandoned_) throw BodyAbandoned();
    queued_bytes_ += piece.size();
    pieces_.push_back(std::move(piece));
    lock.unlock();
    wake();
  }

  void close(bool complete) {
    {
      std::lock_guard lock(mutex_);
      (complete ? finished_ : failed_) = true;
    }
    wake();
  }

  // Wakes a producer blocked in write(), which then throws BodyAbandoned there.
  void abandon() {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    room_.notify_all();
  }

  // Runs on the session's strand, as wake() does, so a wake-up cannot slip in between the look
  // at the queue and the wait.
  asio::awaitable<Next> next(std::string& piece) {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        // The queue is looked at before the flags, so pieces written before close() are still
        // delivered, even when the producer failed afterwards.
        if (!pieces_.empty()) {
          piece = std::move(pieces_.front());
          pieces_.pop_front();
          queued_bytes_ -= piece.size();
          room_.notify_all();
          co_return Next::piece;
        }
        if (finished_) co_return Next::end;
        if (failed_) co_return Next::failed;
      }
      // The lock's scope has ended, so the producer can write during the wait. The cancelled
      // wait's error is ignored; the loop simply looks again.
      co_await ready_.async_wait(kUseTuple);
    }
  }

 private:
  static constexpr std::size_t kQueuedBytes = 256 * 1024;

  void wake() {
    // A timer may not be used from two threads at once, so the cancel is posted to the session's
    // strand. `self` keeps the pipe alive until it has run.
    asio::post(ready_.get_executor(), [self = shared_from_this()] { self->ready_.cancel(); });
  }

  // Guards the queue, its byte count and the three flags, which the producer and the session both
  // use.
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> pieces_;
  std::size_t queued_bytes_ = 0;
  bool finished_ = false, failed_ = false, abandoned_ = false;
  std::chrono::steady_clock::duration deadline_;
  asio::steady_timer ready_;
};

}  // namespace

// One connection, serving its requests one after another. Its flags and socket are used on the
// strand of the stream, so they need no lock; stop() posts there for the same reason.
class Server::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

  asio::awaitable<void> run();
  asio::any_io_executor stream_executor() { return stream_.get_executor(); }

  void stop() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      self->stopping_ = true;
      // Closing the socket makes the pending header read fail, which ends run(). A busy session is
      // left alone and sees `stopping_` after its answer.
      if (self->idle_) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        self->stream_.socket().close(ignored);
      }
    });
  }

 private:
  asio::awaitable<beast::error_code> read_header(beast_http::request_parser<beast_http::string_body>& parser);
  asio::awaitable<void> write(beast_http::response<beast_http::string_body> response);
  // False when the answer was cut short and the connection must close.
  asio::awaitable<bool> write_stream(const RawRequest& request, Response response, bool keep_alive);
  asio::awaitable<void> refuse(const RawRequest& request, Response response);
  asio::awaitable<Response> answer(Request& request);

  beast::tcp_stream stream_;
  Server& server_;
  // Lives as long as the session, because a read may already bring in bytes of the next request,
  // which must not be lost.
  beast::flat_buffer buffer_;
  // True while a header is awaited or being read, when a stop interrupts no answer.
  bool idle_ = false;
  bool stopping_ = false;
};

asio::awaitable<beast::error_code> Server::Session::read_header(
    beast_http::request_parser<beast_http::string_body>& parser) {
  for (;;) {
    // Bytes left over from the previous request are parsed before the socket is read, or a request
    // already received would wait for data that may not come.
    if (buffer_.size() != 0) {
      auto data = buffer_.data();
      if (bare_line_feed({static_cast<const char*>(data.data()), data.size()})) {
        co_return beast_http::make_error_code(beast_http::error::bad_line_ending);
      }
      beast::error_code ec;
      // Only what the parser used is consumed. need_more means the header is not complete yet, so
      // the rest stays in the buffer and more is read behind it.
      buffer_.consume(parser.put(data, ec));
      if (ec && ec != beast_http::error::need_more) co_return ec;
      if (parser.is_header_done()) co_return beast::error_code{};
    }
    auto [ec, n] = co_await stream_.async_read_some(buffer_.prepare(4096), kUseTuple);
    // A close with nothing buffered is the normal end of a connection; with bytes waiting, a
    // request was cut off. malformed() rejects both, so neither is answered.
    if (ec == asio::error::eof) {
      co_return beast_http::make_error_code(buffer_.size() == 0 ? beast_http::error::end_of_stream
                                                                : beast_http::error::partial_message);
    }
    if (ec) co_return ec;
    buffer_.commit(n);
  }
}

// The response is taken by value so that it lives in the coroutine until the write is over. The
// write's result is dropped, so the caller does not learn whether the answer arrived.
asio::awaitable<void> Server::Session::write(beast_http::response<beast_http::string_body> response) {
  stream_.expires_after(server_.options_.limits.write_timeout);
  co_await beast_http::async_write(stream_, response, kUseTuple);
}

asio::awaitable<bool> Server::Session::write_stream(const RawRequest& request, Response response,
                                                   bool keep_alive) {
  const auto deadline = server_.options_.limits.write_timeout;
  auto produce = std::move(response.stream);
  const auto length = response.stream_length;
  beast_http::response<beast_http::empty_body> head{static_cast<beast_http::status>(response.status),
                                                    request.version()};
  set_header(head, response, keep_alive);
  if (length) {
    head.content_length(*length);
  } else {
    head.chunked(true);
  }
  // The body type is empty, so the serializer sends only the header; the pieces are written by
  // hand below.
  beast_http::response_serializer<beast_http::empty_body> serializer(head);
  stream_.expires_after(deadline);
  auto [head_ec, head_n] = co_await beast_http::async_write_header(stream_, serializer, kUseTuple);
  if (head_ec) co_return false;
  // HEAD ends here and the producer is not run.
  if (request.method() == beast_http::verb::head) co_return true;

  // Shared, because the producer's task may outlive this coroutine when the client leaves early.
  auto pipe = std::make_shared<BodyPipe>(stream_.get_executor(), deadline);
  // However this ends, a producer still at work is told to stop.
  std::shared_ptr<void> stop_producer(nullptr, [pipe](void*) { pipe->abandon(); });
  asio::post(server_.handlers_, [pipe, produce = std::move(produce)] {
    try {
      produce(*pipe);
      // Reached only when the producer returned normally, so a body that broke off is not reported
      // as complete.
      pipe->close(true);
    } catch (const BodyAbandoned&) {
    } catch (const std::exception& error) {
      std::cerr << "ternova-service: streamed answer failed: " << error.what() << '\n';
      pipe->close(false);
    }
  });
  std::string piece;
  for (;;) {
    auto next = co_await pipe->next(piece);
    // The status line is already out, so no error answer can follow; closing the connection early
    // is what tells the client.
    if (next == BodyPipe::Next::failed) co_return false;
    if (next == BodyPipe::Next::end) break;
    // Renewed for each piece, so a long download may go on as long as every single piece gets
    // through in time.
    stream_.expires_after(deadline);
    // With a known length the bytes go out as they are; otherwise each piece is wrapped as one
    // chunk.
    auto [ec, n] = length ? co_await asio::async_write(stream_, asio::buffer(piece), kUseTuple)
                          : co_await asio::async_write(stream_, beast_http::make_chunk(asio::buffer(piece)), kUseTuple);
    if (ec) co_return false;
  }
  // The last chunk marks a chunked body as complete. It is left out on failure, which lets the
  // client notice the cut.
  if (!length) {
    stream_.expires_after(deadline);
    auto [ec, n] = co_await asio::async_write(stream_, beast_http::make_chunk_last(), kUseTuple);
    if (ec) co_return false;
  }
  co_return true;
}

// Answers a request that broke a limit, then closes without resetting the connection under
// the client while it may still be sending, so that it can read the answer.
asio::awaitable<void> Server::Session::refuse(const RawRequest& request, Response response) {
  // Refusals need the CORS headers as well, or a browser would hide the status and message from
  // the calling page.
  add_cors_headers(request, server_.options_.cors_origins, response);
  co_await write(to_wire(request, std::move(response), false));
  beast::error_code ec;
  // Only the sending side is closed, which tells the client that the answer is complete while its
  // own data can still be read and thrown away.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::array<char, 16 * 1024> sink{};
  std::size_t drained = 0;
  // Set once for the whole drain and not per read, so a client that keeps sending holds the
  // connection for about two seconds or 16 MiB, whichever comes first.
  stream_.expires_after(std::chrono::seconds(2));
  while (drained < 16 * 1024 * 1024) {
    auto [read_ec, n] = co_await stream_.async_read_some(asio::buffer(sink), kUseTuple);
    if (read_ec) break;
    drained += n;
  }
  stream_.socket().close(ec);
}

// The handler runs on the handlers' executor and this session resumes on its own strand once the
// answer is built, so a long query holds one handler thread, never an io thread.
asio::awaitable<Response> Server::Session::answer(Request& request) {
  try {
    // Capturing by reference works because this coroutine, and with it the request, stays
    // suspended until the handler is done.
    co_return co_await asio::co_spawn(
        server_.handlers_, [&]() -> asio::awaitable<Response> { co_return server_.handler_(request); },
        asio::use_awaitable);
  } catch (const std::exception& error) {
    std::cerr << "ternova-service: unhandled failure: " << error.what() << '\n';
  }
  co_return Response::error(500, "Máy chủ gặp lỗi, vui lòng thử lại sau.");
}

asio::awaitable<void> Server::Session::run() {
  const auto& limits = server_.options_.limits;
  for (;;) {
    // A parser holds a single message, so each request gets a new one.
    beast_http::request_parser<beast_http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
    // The limit of the body depends on the route, known once the header is in.
    parser.body_limit(boost::none);

    // There is no suspension between this check and setting `idle_`, so a stop running on the same
    // strand is either seen here or finds the session idle and closes it.
    if (stopping_) break;
    idle_ = true;
    // One deadline covers both the wait for the next request and the reading of its whole header.
    stream_.expires_after(limits.idle_timeout);
    auto header_ec = co_await read_header(parser);
    idle_ = false;
    if (header_ec == beast_http::error::header_limit) {
      // No complete request exists yet, so an empty one stands in; having no Origin, it gets no
      // CORS headers.
      co_await refuse(RawRequest{}, Response::error(431, "Phần đầu của yêu cầu quá lớn."));
      co_return;
    }
    if (malformed(header_ec)) {
      co_await refuse(RawRequest{}, bad_request());
      co_return;
    }
    // The peer has gone or the time is up, so the connection is closed without an answer.
    if (header_ec) break;

    auto target = parser.get().target();
    auto upgrade_path = target.substr(0, target.find('?'));
    if (beast::websocket::is_upgrade(parser.get()) && upgrade_path == server_.options_.upgrade_path) {
      // The deadline is switched off because the connection leaves this session. The stream is
      // moved away, so the coroutine must return here and not reach the shutdown at the end.
      stream_.expires_never();
      server_.upgrade_(std::move(stream_), parser.release());
      co_return;
    }

    Request view = view_of(parser.get());
    // Declared outside the block so that the reservation lasts through the handler and the writing
    // of the answer, not just the read.
    std::optional<BodyReservation> reservation;
    // Already done means that no body follows, so admission and reservation are skipped.
    if (!parser.is_done()) {
      // Nothing of the body is read before its route and caller have been checked.
      Admission admission = server_.admit_(view);
      if (admission.refusal) {
        co_await refuse(parser.get(), std::move(*admission.refusal));
        co_return;
      }
      auto length = parser.content_length();
      if (length && *length > admission.body_limit) {
        co_await refuse(parser.get(), Response::error(413, admission.too_large));
        co_return;
      }
      // Without a declared length the body may grow to its limit, so the whole limit is reserved.
      // With a limit of 1 MiB, a declared 200 bytes reserve 200, while a chunked body reserves 1
      // MiB.
      reservation.emplace(server_.body_bytes_in_flight_, length.value_or(admission.body_limit),
                          limits.body_bytes_in_flight);
      if (!reservation->held()) {
        Response busy = Response::error(503, "Máy chủ đang bận, vui lòng thử lại sau giây lát.");
        busy.headers.emplace_back("Retry-After", "1");
        co_await refuse(parser.get(), std::move(busy));
        co_return;
      }
      // Needed for chunked bodies, whose size shows only while they are read.
      parser.body_limit(admission.body_limit);
      // Such a client holds its body back until told to go on. The go-ahead comes after the
      // checks, so a body refused by them need not be sent at all.
      if (beast::iequals(parser.get()[beast_http::field::expect], "100-continue")) {
        beast_http::response<beast_http::empty_body> proceed{beast_http::status::continue_, parser.get().version()};
        stream_.expires_after(limits.write_timeout);
        auto [continue_ec, continue_n] = co_await beast_http::async_write(stream_, proceed, kUseTuple);
        if (continue_ec) break;
      }
      // One deadline for the whole body, not for each read.
      stream_.expires_after(limits.read_timeout);
      auto [body_ec, body_n] = co_await beast_http::async_read(stream_, buffer_, parser, kUseTuple);
      // Tested before malformed(), which would otherwise turn this error into a 400.
      if (body_ec == beast_http::error::body_limit) {
        co_await refuse(parser.get(), Response::error(413, admission.too_large));
        co_return;
      }
      if (malformed(body_ec)) {
        co_await refuse(parser.get(), bad_request());
        co_return;
      }
      if (body_ec) break;
    }

    RawRequest request = parser.release();
    // The message has moved out of the parser, so the view must point at its new place before the
    // handler uses it.
    view.raw = &request;
    Response response;
    // A preflight is answered here and does not reach the handler.
    if (auto preflight = cors_preflight(request, server_.options_.cors_origins)) {
      response = std::move(*preflight);
      add_cors_headers(request, server_.options_.cors_origins, response);
    } else {
      response = co_await answer(view);
      add_cors_headers(request, server_.options_.cors_origins, response);
    }
    // `stopping_` is read after the handler has finished, so a stop during the request makes this
    // the last answer and tells the client so.
    const bool keep_alive = request.keep_alive() && !stopping_;
    if (response.stream) {
      if (!co_await write_stream(request, std::move(response), keep_alive)) break;
    } else {
      co_await write(to_wire(request, std::move(response), keep_alive));
    }
    if (!keep_alive) break;
  }
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream_.socket().close(ec);
}

// The retry timer takes its executor from the acceptor, so `acceptor_` must be declared before it.
// Sharing one strand keeps accepting, retrying and closing from running at the same time.
Server::Server(asio::io_context& io, asio::any_io_executor handlers, ServerOptions options, AdmitHandler admit,
               RequestHandler handler, UpgradeHandler upgrade)
    : io_(io),
      handlers_(std::move(handlers)),
      options_(std::move(options)),
      admit_(std::move(admit)),
      handler_(std::move(handler)),
      upgrade_(std::move(upgrade)),
      acceptor_(asio::make_strand(io)),
      accept_retry_(acceptor_.get_executor()) {}

Server::~Server() = default;

// These socket calls throw on failure, so an unusable address or a port already taken ends start()
// with an exception.
void Server::start() {
  tcp::endpoint endpoint(asio::ip::make_address(options_.host), options_.port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  // Asked from the socket, because with port 0 the system picks the number.
  port_ = acceptor_.local_endpoint().port();
  rlimit descriptors{};
  // An unlimited or unreadable limit becomes the largest int; a larger finite one is clamped
  // before the cast.
  int limit = getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < RLIM_INFINITY
                  ? static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, std::numeric_limits<int>::max()))
                  : std::numeric_limits<int>::max();
  // With a limit of 1024 and 64 reserved, the ceiling is 960. It is at least 1, even when the
  // reserve exceeds the limit.
  descriptor_ceiling_ = std::max(limit - options_.limits.reserved_descriptors, 1);
  accept_next();
}

void Server::accept_next() {
  // Each connection gets its own strand: its steps run one at a time, while different connections
  // may run in parallel.
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      // The acceptor was closed by stop(), so no further accept is started.
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      log_rarely("accept failed: " + ec.message());
      retry_accept_later();
      return;
    }
    // Descriptors are numbered lowest-free first, so a number past the ceiling means that many
    // are open.
    if (socket.native_handle() >= descriptor_ceiling_) {
      log_rarely("too many connections: refusing new ones");
      refuse_connection(std::move(socket));
    } else {
      auto session = std::make_shared<Session>(std::move(socket), *this);
      // Registered before the coroutine is started, so that a stop from then on can find it.
      register_session(session);
      auto executor = session->stream_executor();
      // The captured pointer keeps the session alive while its coroutine runs, since the server's
      // list holds only a weak one.
      asio::co_spawn(executor, [session]() { return session->run(); }, asio::detached);
    }
    accept_next();
  });
}

// Out of descriptors (or another passing failure): trying again at once would only spin.
void Server::retry_accept_later() {
  accept_retry_.expires_after(std::chrono::milliseconds(100));
  accept_retry_.async_wait([this](beast::error_code ec) {
    // The acceptor may have been closed after the timer ran out but before this ran, when the
    // cancel comes too late.
    if (!ec && acceptor_.is_open()) accept_next();
  });
}

// Tells the client at once instead of leaving it in the backlog, without waiting to read.
void Server::refuse_connection(tcp::socket socket) {
  // Built on first use and then kept, so refusing many connections costs little.
  static const std::string busy = [] {
    auto response = Response::error(503, "Máy chủ đang quá tải, vui lòng thử lại sau.");
    beast_http::response<beast_http::string_body> wire{beast_http::status::service_unavailable, 11};
    wire.set(beast_http::field::content_type, response.content_type);
    wire.set(beast_http::field::retry_after, "1");
    wire.keep_alive(false);
    wire.body() = response.body;
    wire.prepare_payload();
    std::ostringstream text;
    text << wire;
    return text.str();
  }();
  beast::error_code ignored;
  // This runs on the acceptor's strand, so a blocking write to a slow client would hold up every
  // other accept.
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(busy), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// Lines within a second of the last one are dropped, so a flood of failures does not flood the
// log. The calls here come from the accept handler, on one strand, so `last_log_` has no lock.
void Server::log_rarely(std::string_view line) {
  auto now = std::chrono::steady_clock::now();
  if (now - last_log_ < std::chrono::seconds(1)) return;
  last_log_ = now;
  std::cerr << "ternova-service: " << line << '\n';
}

void Server::register_session(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(sessions_mutex_);
  // Ended sessions are cleared out at each registration, which keeps the list from growing without
  // bound.
  sessions_.remove_if([](const std::weak_ptr<Session>& weak) { return weak.expired(); });
  // Checked under the lock stop() takes: a session is either in the list when stop() walks it, or
  // sees the flag here.
  if (stopping_) {
    session->stop();
  }
  sessions_.push_back(session);
}

void Server::stop() {
  // The acceptor is closed on its own strand, so stop() may be called from another thread. It
  // returns without waiting for the sessions to end.
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
    accept_retry_.cancel();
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
  // An OPTIONS request without both headers is not a preflight and goes on to the handler.
  if (origin.empty() || request[beast_http::field::access_control_request_method].empty()) {
    return std::nullopt;
  }
  if (!origins.contains(std::string(origin))) {
    return Response::error(403, "Nguồn gọi không được phép.");
  }
  // The allowed origin itself is not set here; the caller adds it with add_cors_headers().
  Response response = Response::no_content();
  response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  response.headers.emplace_back("Access-Control-Allow-Headers",
                                "Authorization, Content-Type, Accept, X-Provider-Id");
  // The browser may reuse this answer for 600 seconds, that is ten minutes, before asking again.
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

void add_cors_headers(const RawRequest& request, const std::set<std::string>& origins, Response& response) {
  auto origin = request[beast_http::field::origin];
  // The whole origin string is compared, so scheme and port must match as well.
  if (origin.empty() || !origins.contains(std::string(origin))) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  // Tells caches that the answer depends on the origin, so one site's copy is not served to
  // another.
  response.headers.emplace_back("Vary", "Origin");
}

}  // namespace ternova::service::http

// Streamed answers: bodies produced while they are sent, chunked or of a known length, cut short
// when their producer fails, and given up when the client stops reading.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "http/server.h"

namespace ternova::service::testing {
namespace {

namespace asio = boost::asio;
namespace beast_http = boost::beast::http;
using asio::ip::tcp;
using http::Response;

// A server whose one route answers with `make()`.
class StreamServer {
 public:
  // Port 0 lets the system choose; port() tells which one it got. Every request is admitted with a
  // default Admission and answered by make_, which runs again for each request.
  explicit StreamServer(std::function<Response()> make) : make_(std::move(make)) {
    http::ServerOptions options;
    options.port = 0;
    // Short, so that the test with a client that stops reading does not wait long.
    options.limits.write_timeout = std::chrono::seconds(1);
    server_ = std::make_unique<http::Server>(
        io_, handlers_.get_executor(), options, [](http::Request&) { return http::Admission{}; },
        [this](http::Request&) { return make_(); }, [](boost::beast::tcp_stream, http::RawRequest) {});
    server_->start();
    // The server's I/O runs on its own thread, which leaves the test thread free to block in
    // get().
    thread_ = std::thread([this] { io_.run(); });
  }
  ~StreamServer() {
    // The server stops first, then the I/O loop, so that run() returns and the thread can be
    // joined; destroying a joinable std::thread would terminate the process. Joining the pool
    // waits for handlers still at work, so a producer that never returns would hang here.
    server_->stop();
    io_.stop();
    thread_.join();
    handlers_.join();
  }
  unsigned short port() const { return server_->port(); }

  // Sends GET / and reads the answer; the parser's error when it is cut short.
  std::pair<boost::system::error_code, beast_http::response<beast_http::string_body>> get() {
    // The client has a context of its own and uses blocking calls, so it shares nothing with the
    // server's loop.
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port()});
    beast_http::request<beast_http::empty_body> request{beast_http::verb::get, "/", 11};
    beast_http::write(socket, request);
    boost::beast::flat_buffer buffer;
    beast_http::response_parser<beast_http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    // The error is returned, not thrown, because a cut answer is an expected result in one test.
    boost::system::error_code ec;
    beast_http::read(socket, buffer, parser, ec);
    return {ec, parser.release()};
  }

 private:
  std::function<Response()> make_;
  asio::io_context io_;
  asio::thread_pool handlers_{2};
  // Declared after io_ and handlers_ and so destroyed before them; it was given the context of one
  // and the executor of the other.
  std::unique_ptr<http::Server> server_;
  std::thread thread_;
};

// Without a length the answer goes out chunked; with one it carries Content-Length, and produce
// has to write exactly that many bytes.
Response streamed(std::function<void(http::BodyWriter&)> produce, std::optional<std::uint64_t> length = {}) {
  Response response;
  response.content_type = "text/plain";
  response.stream = std::move(produce);
  response.stream_length = length;
  return response;
}

// Each line has a different number, so a lost, repeated or swapped piece shows up when the bodies
// are compared.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "dòng " + std::to_string(i) + "\n";
  return text;
}

// Sends the same text once chunked and once with its length. It has 588,890 bytes, counting two
// for "ò", so the producer makes 589 writes, the last of 890 bytes. expected is captured by
// reference and must outlive the server.
TEST(StreamedAnswers, ArriveWholeChunkedOrWithTheirLength) {
  const auto expected = numbered_lines(50'000);
  for (bool known_length : {false, true}) {
    StreamServer server([&] {
      return streamed(
          [&](http::BodyWriter& out) {
            for (std::size_t at = 0; at < expected.size(); at += 1000) out.write(expected.substr(at, 1000));
          },
          known_length ? std::optional<std::uint64_t>(expected.size()) : std::nullopt);
    });
    auto [ec, answer] = server.get();
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(answer.body(), expected);
    EXPECT_EQ(answer.chunked(), !known_length);
    EXPECT_EQ(answer[beast_http::field::content_length].empty(), !known_length);
  }
}

// The producer fails after its first write, when the status may already be on its way, so the
// failure can only show in how the body ends. The connection closes before the final chunk, which
// the parser reports as partial_message.
TEST(StreamedAnswers, AFailingProducerCutsTheAnswerShort) {
  StreamServer server([] {
    return streamed([](http::BodyWriter& out) {
      out.write("en-tête\n");
      throw std::runtime_error("the disk failed");
    });
  });
  auto [ec, answer] = server.get();
  EXPECT_EQ(ec, beast_http::error::partial_message) << "a cut answer must never read as complete";
}

// The client does not use get(), which would read to the end. The promise is declared before the
// server, so it still exists while the producer can set it.
TEST(StreamedAnswers, AClientThatStopsReadingStopsTheProducer) {
  std::promise<void> abandoned;
  StreamServer server([&] {
    return streamed([&](http::BodyWriter& out) {
      try {
        // Endless by design: the writes fill the socket buffers until one has to wait, and only an
        // exception from write() leaves the loop.
        for (;;) out.write(std::string(64 * 1024, 'x'));
      } catch (const http::BodyAbandoned&) {
        abandoned.set_value();
        // Passed on so that the producer ends with the failure and does not look like one that
        // finished its body.
        throw;
      }
    });
  });
  // The socket stays open and unread until the test ends; closing it would end the write by
  // another route than the deadline.
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
  beast_http::request<beast_http::empty_body> request{beast_http::verb::get, "/", 11};
  beast_http::write(socket, request);
  // Nothing is read: the server's write deadline (1 s) must end the producer's wait.
  EXPECT_EQ(abandoned.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace ternova::service::testing

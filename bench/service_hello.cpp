// The baseline for bench/service_load.sh: the smallest Beast HTTP/1.1 server with the same
// shape as the service (coroutine per connection, keep-alive, two io threads) answering a
// fixed text, so the ratio shows what routing, token checks and SQLite cost.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <iostream>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// Requests on one connection are answered strictly in turn: the next read starts only after the
// previous write has finished. The stream is taken by value, so the coroutine frame owns the
// socket until the loop ends.
asio::awaitable<void> session(beast::tcp_stream stream) {
  // Kept outside the loop because a read may take in bytes past the end of one message; they begin
  // the next request.
  beast::flat_buffer buffer;
  for (;;) {
    http::request<http::string_body> request;
    // With as_tuple an error comes back as a value, so a client closing an idle connection ends
    // the loop instead of throwing.
    auto [ec, n] = co_await http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.set(http::field::content_type, "application/json");
    response.body() = R"({"hello":"world"})";
    response.keep_alive(request.keep_alive());
    // Sets Content-Length from the body (17 bytes here), so it must follow the body assignment.
    response.prepare_payload();
    auto [write_ec, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
    if (write_ec || !request.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> listen(tcp::acceptor acceptor) {
  for (;;) {
    auto socket = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), asio::use_awaitable);
    // Fetched before the socket is moved from in the next statement.
    auto executor = socket.get_executor();
    asio::co_spawn(executor, session(beast::tcp_stream(std::move(socket))), asio::detached);
  }
}

int main(int argc, char** argv) {
  unsigned short port = argc > 1 ? static_cast<unsigned short>(std::stoi(argv[1])) : 0;
  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), port});
  std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
  asio::co_spawn(io, listen(std::move(acceptor)), asio::detached);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { io.run(); });
  for (auto& thread : threads) thread.join();
}

/*
 * Sends single HTTP requests to a loopback port and runs the service inside the test process on a
 * temporary folder. http_request builds a well-formed request and raw_request sends bytes as
 * given; both open a new connection and let read_answer collect the answer or throw. Answers to
 * http_request are also offered to record_answer. For signed-in calls, sign_in posts a token
 * issued by the service's own identity provider, and bearer turns an access token into headers.
 */
#include "test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>

#include "auth/jwt.h"

namespace ternova::service::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

// Reads asynchronously because a blocking read has no time limit. outcome stays empty until the
// handler has run, which tells a timeout from a read error; both throw. After a timeout io must
// not run again, since the pending handler refers to locals of this call.
HttpResult read_answer(asio::io_context& io, tcp::socket& socket) {
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  std::optional<boost::system::error_code> outcome;
  http::async_read(socket, buffer, parser, [&](boost::system::error_code ec, std::size_t) { outcome = ec; });
  // Clears the stopped state; a context that had run out of work before would make run_for return
  // at once.
  io.restart();
  // Returns as soon as the read is done, because no other work is queued, and otherwise at the
  // deadline.
  io.run_for(kAnswerDeadline);
  if (!outcome) throw std::runtime_error("no answer within the deadline");
  if (*outcome) throw boost::system::system_error(*outcome);
  HttpResult result;
  auto& response = parser.get();
  result.status = response.result_int();
  result.body = response.body();
  for (const auto& field : response) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // When a header occurs more than once, the last value stays.
    result.headers[name] = std::string(field.value());
  }
  return result;
}

// JSON answers go to TERNOVA_ANSWER_RECORD/<pid>.jsonl when that is set, for the check of
// every answer against api/openapi.yaml that runs after the tests (server/tests/contract/).
void record_answer(verb method, const std::string& target, const HttpResult& result) {
  // Read once per process, so setting the variable after the first recorded call has no effect.
  static const char* folder = std::getenv("TERNOVA_ANSWER_RECORD");
  // A prefix match, so "application/json; charset=utf-8" counts as well.
  if (!folder || result.header("content-type").rfind("application/json", 0) != 0) return;
  // Keeps lines from parallel requests whole; the pid in the file name separates processes.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Null when no test is running, for example during suite set-up; the name is then empty.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  Json line{{"test", test ? std::string(test->test_suite_name()) + "." + test->name() : std::string()},
            {"method", std::string(http::to_string(method))},
            {"target", target},
            {"status", result.status},
            {"body", result.body}};
  std::filesystem::create_directories(folder);
  // The body is stored as a string, not as nested JSON. Invalid UTF-8 in it is replaced, where the
  // default handler would throw.
  std::ofstream(std::filesystem::path(folder) / (std::to_string(::getpid()) + ".jsonl"), std::ios::app)
      << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

HttpResult http_request(unsigned short port, verb method, const std::string& target, const std::string& body,
                        const Headers& headers) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, "127.0.0.1");
  // set() replaces, so a caller can override Host, and of two headers with the same name the later
  // one wins.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  // A POST or PUT without a body still states Content-Length: 0, while a GET without one states no
  // length.
  if (!body.empty() || method == verb::post || method == verb::patch || method == verb::put) {
    request.prepare_payload();
  }
  // One request per connection: asks the server to close after answering.
  request.keep_alive(false);
  http::write(socket, request);
  auto result = read_answer(io, socket);
  record_answer(method, target, result);
  return result;
}

HttpResult raw_request(unsigned short port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  boost::system::error_code ignored;
  // A write error is ignored because the server may refuse and close before it has read
  // everything; its answer is still read.
  asio::write(socket, asio::buffer(bytes), ignored);
  return read_answer(io, socket);
}

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("ternova-service-test-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // Errors are dropped, since an exception leaving a destructor would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// adjust runs after all defaults are set and before the service is built, so it can override each
// of them. The service is destroyed before its data folder, because data_ is declared first.
TestService::TestService(std::optional<std::filesystem::path> portal_dir,
                         const std::function<void(ServiceConfig&)>& adjust) {
  ServiceConfig config;
  config.port = 0;
  config.data_dir = data_.path();
  config.seed_demo = true;
  config.dev_identity = true;
  config.portal_dir = std::move(portal_dir);
  config.clients = {kWebClient, kDesktopClient, kDesktopSecret};
  // The demo reminders due this week would go out at start-up; only tests about sending want that.
  config.reminder_interval = std::chrono::seconds(0);
  if (adjust) adjust(config);
  service_ = std::make_unique<Service>(config);
  service_->start();
}

HttpResult TestService::post_json(const std::string& target, const Json& body, const Headers& headers) {
  Headers all = headers;
  // Added last, so it wins over a Content-Type among the caller's headers.
  all.emplace_back("Content-Type", "application/json");
  return http_request(port(), verb::post, target, body.dump(), all);
}

std::string TestService::id_token(const std::string& email) {
  return service_->identity()->id_token(email, kWebClient, jwt::unix_now());
}

Json TestService::sign_in(const std::string& email) {
  auto answer = post_json("/api/v1/auth/google", {{"idToken", id_token(email)}});
  // Throws with the answer's body, so a failed sign-in shows its cause instead of surfacing later
  // as a missing token.
  if (answer.status != 200) throw std::runtime_error("sign-in failed: " + answer.body);
  return answer.json();
}

Headers bearer(const std::string& access_token, const std::string& provider_id) {
  Headers headers{{"Authorization", "Bearer " + access_token}};
  // An empty provider id leaves the header out rather than sending it empty.
  if (!provider_id.empty()) headers.emplace_back("X-Provider-Id", provider_id);
  return headers;
}

// Builds a form with one part named "file". Boundary "X" gives "--X" before the part and "--X--"
// after it. Nothing is escaped, so the boundary must not occur in data, and the caller's
// Content-Type header has to name the same boundary.
std::string multipart_body(const std::string& boundary, const std::string& filename, const std::string& type,
                           const std::string& data) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
         "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
}

}  // namespace ternova::service::testing

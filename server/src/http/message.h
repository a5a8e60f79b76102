// What a route handler sees and returns, independent of the socket code.
#pragma once

#include <utility>

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ternova::service::http {

using Json = nlohmann::json;
namespace beast_http = boost::beast::http;
using RawRequest = beast_http::request<beast_http::string_body>;

// A failure with the status and the `message` the client receives. Thrown inside handlers and
// turned into a JSON answer by the router, so it never leaves the HTTP layer.
class ApiError : public std::runtime_error {
 public:
  ApiError(unsigned status, std::string message)
      : std::runtime_error(message), status_(status), message_(std::move(message)) {}
  unsigned status() const { return status_; }
  const std::string& message() const { return message_; }

 private:
  unsigned status_;
  std::string message_;
};

// Where a streamed body goes: each piece is sent as soon as the connection takes it.
class BodyWriter {
 public:
  virtual ~BodyWriter() = default;
  // Waits while the connection is behind; throws BodyAbandoned once the client has gone or has
  // not taken a piece within the write deadline, so the producer stops reading.
  virtual void write(std::string piece) = 0;
};

class BodyAbandoned : public std::runtime_error {
 public:
  BodyAbandoned() : std::runtime_error("the client stopped taking the answer") {}
};

struct Request {
  const RawRequest* raw = nullptr;
  std::string path;                          // decoded path without the query
  std::map<std::string, std::string> query;  // decoded query parameters (last one wins)
  std::map<std::string, std::string> params; // path parameters captured by the router

  beast_http::verb method() const { return raw->method(); }
  std::string_view header(beast_http::field name) const;
  std::string_view header(std::string_view name) const;
  const std::string& body() const { return raw->body(); }
  // The body as a JSON object; a body that is not one answers 400.
  Json json() const;
  const std::string& param(const std::string& name) const { return params.at(name); }
};

struct Response {
  unsigned status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A body too large to hold, produced while it is sent: runs on a handler thread once the header
  // is out, with `body` unused. Sent chunked unless its length is known beforehand. A producer
  // that throws cuts the answer short, which the client sees as a failed download.
  std::function<void(BodyWriter&)> stream;
  std::optional<std::uint64_t> stream_length;

  static Response json(const Json& value, unsigned status = 200);
  static Response error(unsigned status, std::string_view message);
  static Response no_content();
  static Response redirect(std::string location);
  static Response html(std::string body, unsigned status = 200);
};

// Members of a JSON body read by their type: absent or null gives nothing, a value of another
// type answers 400 naming the member, so a careless client never meets a 500.
std::string text_member(const Json& body, const char* key);
std::optional<bool> bool_member(const Json& body, const char* key);

std::string url_decode(std::string_view text, bool plus_is_space = true);
std::string url_encode(std::string_view text);
std::map<std::string, std::string> parse_query(std::string_view query);

}  // namespace ternova::service::http

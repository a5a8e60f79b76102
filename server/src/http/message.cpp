/*
 * Turns raw HTTP text into values that handlers can use, and handler results into responses.
 * Requests offer header lookup and a parsed JSON body, the member helpers read typed fields from
 * it, and the Response builders set status, content type and body together. The URL functions
 * escape and unescape text, and parse_query builds on url_decode.
 */
#include "http/message.h"

#include <cctype>

namespace ternova::service::http {

// The view points into the raw message, so it must not outlive it. An absent header and an empty
// one look the same.
std::string_view Request::header(beast_http::field name) const {
  auto it = raw->find(name);
  return it == raw->end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
}

std::string_view Request::header(std::string_view name) const {
  auto it = raw->find(boost::beast::string_view(name.data(), name.size()));
  return it == raw->end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
}

Json Request::json() const {
  // Passing false turns parse exceptions off, so bad syntax comes back as a discarded value. Valid
  // JSON that is not an object, such as [1], gets the same 400.
  auto value = Json::parse(raw->body(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    throw ApiError(400, "Dữ liệu gửi lên không hợp lệ.");
  }
  return value;
}

// Missing and null both yield an empty string, so a caller cannot tell them from a sent "".
std::string text_member(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_string()) throw ApiError(400, std::string("Trường \"") + key + "\" phải là chuỗi ký tự.");
  return it->get<std::string>();
}

// Unlike text_member, this keeps a missing or null member apart from a sent false.
std::optional<bool> bool_member(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ApiError(400, std::string("Trường \"") + key + "\" phải là true hoặc false.");
  return it->get<bool>();
}

Response Response::json(const Json& value, unsigned status) {
  Response response;
  response.status = status;
  // Output is compact and keeps Vietnamese letters as UTF-8. The replace handler swaps invalid
  // bytes for U+FFFD, where the default would throw while the reply is being built.
  response.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return response;
}

Response Response::error(unsigned status, std::string_view message) {
  return json({{"message", message}, {"status", status}}, status);
}

Response Response::no_content() {
  Response response;
  response.status = 204;
  response.content_type.clear();
  return response;
}

Response Response::redirect(std::string location) {
  Response response;
  response.status = 302;
  response.content_type.clear();
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

Response Response::html(std::string body, unsigned status) {
  Response response;
  response.status = status;
  response.content_type = "text/html; charset=utf-8";
  response.body = std::move(body);
  return response;
}

std::string url_decode(std::string_view text, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a complete escape is decoded: "%4A" gives 4 * 16 + 10 = 74, the letter J. A broken one
    // such as "%G1" or a trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (text[i] == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would be invalid for isalnum and would index kHex
  // out of range. The letter é, bytes C3 A9, becomes "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Splits before decoding, so an escaped & or = stays inside its value. The last duplicate wins:
// "a=1&&b&a=2" gives a = "2" and b = "".
std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) {
      out[url_decode(pair)] = "";
    } else {
      // Only the first = separates, so "x=1=2" maps x to "1=2".
      out[url_decode(pair.substr(0, eq))] = url_decode(pair.substr(eq + 1));
    }
  }
  return out;
}

}  // namespace ternova::service::http

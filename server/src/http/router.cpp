/*
 * Finds the handler for a request by comparing path segments, and turns what the handler throws
 * into an answer. Patterns are split once at registration; a request path is split the same way
 * and tried against the routes in registration order, so the first match wins. The body rule
 * lookup and the dispatch choose by the same method and path test, so a body is admitted under the
 * rule of the route that later handles it. No lock guards the routes, so adding one must not
 * overlap with lookups.
 */
#include "http/router.h"

#include <cctype>
#include <cerrno>
#include <iostream>
#include <system_error>

namespace ternova::service::http {

namespace {

// Starts at index 1 to drop the leading slash. "/a/b" gives "a" and "b", "/a/" gives "a" and an
// empty segment, so a trailing slash makes a different path, and "/" gives one empty segment.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    segments.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

// Captures are collected aside and handed over on a full match, so a failed attempt leaves
// `params` as it was.
bool match(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
           std::map<std::string, std::string>& params) {
  if (pattern.size() != segments.size()) return false;
  std::map<std::string, std::string> captured;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto& p = pattern[i];
    // "{token}" captures under the key "token"; a bare "{}" is too short and is compared
    // literally.
    if (p.size() > 2 && p.front() == '{' && p.back() == '}') {
      if (segments[i].empty()) return false;
      captured[p.substr(1, p.size() - 2)] = segments[i];
    } else if (p != segments[i]) {
      return false;
    }
  }
  params = std::move(captured);
  return true;
}

// HEAD goes to the GET route; the body is left out later, when the answer is written.
beast_http::verb route_method(const Request& request) {
  return request.method() == beast_http::verb::head ? beast_http::verb::get : request.method();
}

// The media type without its parameters, in lower case.
std::string media_type(std::string_view content_type) {
  auto type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string out;
  // std::tolower is undefined for negative values, which a plain char may hold, hence the cast.
  for (char c : type) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The disk (or the user's share of it) is full: nothing is wrong with the request or the
// service, and the same request succeeds once space is freed.
bool out_of_storage(const std::exception& error) {
  const auto* failure = dynamic_cast<const std::system_error*>(&error);
  // EDQUOT has no std::errc name, so its condition is built from the number.
  return failure && (failure->code() == std::errc::no_space_on_device ||
                     failure->code() == std::error_condition(EDQUOT, std::generic_category()));
}

}  // namespace

std::optional<Response> wrong_content_type(const BodyRule& rule, std::string_view content_type) {
  auto type = media_type(content_type);
  switch (rule.kind) {
    case BodyKind::none:
      return std::nullopt;  // the limit of 0 refuses any body
    case BodyKind::json:
      if (type == "application/json") return std::nullopt;
      return Response::error(415, "Dữ liệu gửi lên phải ở dạng JSON (Content-Type: application/json).");
    case BodyKind::form:
      if (type == "application/x-www-form-urlencoded") return std::nullopt;
      return Response::error(415, "Dữ liệu gửi lên phải ở dạng application/x-www-form-urlencoded.");
    case BodyKind::upload:
      if (type == "multipart/form-data") return std::nullopt;
      return Response::error(415, "Vui lòng gửi tệp dưới dạng multipart/form-data.");
  }
  // Reached only when `kind` holds a value outside the enumeration.
  return std::nullopt;
}

std::string too_large_message(const BodyRule& rule) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Rounds up, so the message never names less than the limit: 1 MiB gives 1, one byte more gives
  // 2.
  auto megabytes = std::to_string((rule.limit + kMiB - 1) / kMiB);
  switch (rule.kind) {
    case BodyKind::none:
      return "Yêu cầu này không nhận dữ liệu gửi kèm.";
    case BodyKind::upload:
      return "Tệp tải lên quá lớn (tối đa " + megabytes + " MB).";
    case BodyKind::json:
    case BodyKind::form:
      break;
  }
  return "Dữ liệu gửi lên quá lớn (tối đa " + megabytes + " MB).";
}

void Router::add(beast_http::verb method, std::string pattern, Handler handler, std::optional<BodyRule> body) {
  if (!body) {
    bool bodiless = method == beast_http::verb::get || method == beast_http::verb::head ||
                    method == beast_http::verb::delete_;
    body = bodiless ? BodyRule::none() : BodyRule::json();
  }
  routes_.push_back({method, split_path(pattern), std::move(handler), *body});
}

std::vector<Router::Entry> Router::entries() const {
  std::vector<Entry> out;
  for (const auto& route : routes_) {
    std::string pattern;
    // Reverses split_path: "a" and an empty segment become "/a/" again.
    for (const auto& segment : route.segments) pattern += "/" + segment;
    out.push_back({route.method, std::move(pattern)});
  }
  return out;
}

// The result points into `routes_`, so adding a route afterwards may leave it dangling.
const BodyRule* Router::body_rule(const Request& request) const {
  auto segments = split_path(request.path);
  for (const auto& route : routes_) {
    std::map<std::string, std::string> params;
    if (route.method == route_method(request) && match(route.segments, segments, params)) return &route.body;
  }
  return nullptr;
}

std::optional<Response> Router::dispatch(Request& request) const {
  auto segments = split_path(request.path);
  bool path_known = false;
  for (const auto& route : routes_) {
    std::map<std::string, std::string> params;
    if (!match(route.segments, segments, params)) continue;
    // Remembered so that a known path with another method ends in 405 instead of nullopt. The
    // search goes on, since a later route may have the same path and the right method.
    path_known = true;
    if (route.method != route_method(request)) continue;
    request.params = std::move(params);
    try {
      return route.handler(request);
    } catch (const ApiError& error) {
      // ApiError derives from std::exception, so it must be caught first or its status would be
      // lost.
      return Response::error(error.status(), error.message());
    } catch (const std::exception& error) {
      // The cause goes to the log, while the client gets a general message.
      std::cerr << "ternova-service: " << request.raw->method_string() << ' ' << request.path
                << " failed: " << error.what() << '\n';
      if (out_of_storage(error)) {
        return Response::error(507, "Máy chủ đã hết dung lượng lưu trữ nên chưa lưu được thay đổi. Vui lòng báo "
                                    "người quản trị giải phóng dung lượng rồi thử lại.");
      }
      return Response::error(500, "Máy chủ gặp lỗi, vui lòng thử lại sau.");
    }
  }
  if (path_known) return Response::error(405, "Phương thức không được hỗ trợ.");
  return std::nullopt;
}

}  // namespace ternova::service::http

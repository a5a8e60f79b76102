#include "http/router.h"

#include <iostream>

namespace ternova::service::http {

namespace {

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

bool match(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
           std::map<std::string, std::string>& params) {
  if (pattern.size() != segments.size()) return false;
  std::map<std::string, std::string> captured;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto& p = pattern[i];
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

}  // namespace

void Router::add(beast_http::verb method, std::string pattern, Handler handler) {
  routes_.push_back({method, split_path(pattern), std::move(handler)});
}

std::optional<Response> Router::dispatch(Request& request) const {
  auto segments = split_path(request.path);
  bool path_known = false;
  for (const auto& route : routes_) {
    std::map<std::string, std::string> params;
    if (!match(route.segments, segments, params)) continue;
    path_known = true;
    auto method = request.method() == beast_http::verb::head ? beast_http::verb::get : request.method();
    if (route.method != method) continue;
    request.params = std::move(params);
    try {
      return route.handler(request);
    } catch (const ApiError& error) {
      return Response::error(error.status(), error.message());
    } catch (const std::exception& error) {
      std::cerr << "ternova-service: " << request.raw->method_string() << ' ' << request.path
                << " failed: " << error.what() << '\n';
      return Response::error(500, "Máy chủ gặp lỗi, vui lòng thử lại sau.");
    }
  }
  if (path_known) return Response::error(405, "Phương thức không được hỗ trợ.");
  return std::nullopt;
}

}  // namespace ternova::service::http

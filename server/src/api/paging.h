// Paged lists as every API group answers them: query `page` (from 0) and `size`, answer
// `items` and `totalElements`.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "api/context.h"
#include "store/page.h"

namespace ternova::service::api {

// A whole-number query parameter of at least `min`; `fallback` when absent or empty; 400 else.
inline std::int64_t query_integer(const Request& r, const char* key, std::int64_t fallback, std::int64_t min) {
  auto it = r.query.find(key);
  if (it == r.query.end() || it->second.empty()) return fallback;
  std::int64_t value = 0;
  const auto& text = it->second;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > 1'000'000'000) {
    throw ApiError(400, std::string("Tham số phân trang \"") + key + "\" không hợp lệ.");
  }
  return value;
}

// Page and size (`default_size` when not asked for); a size above `max_size` is cut to it.
inline std::pair<std::int64_t, std::int64_t> paging(const Request& r, std::int64_t max_size,
                                                    std::int64_t default_size = 10) {
  return {query_integer(r, "page", 0, 0), std::min(query_integer(r, "size", default_size, 1), max_size)};
}

template <typename T, typename ToJson>
Json page_json(const store::Page<T>& page, ToJson&& to_json) {
  Json items = Json::array();
  for (const auto& item : page.items) items.push_back(to_json(item));
  return {{"items", std::move(items)}, {"totalElements", page.total}};
}

// The same answer as Response::json(page_json(…)), written item by item: a page of two hundred
// bookings is never held as one JSON tree beside its text.
template <typename T, typename ToJson>
Response page_response(const store::Page<T>& page, ToJson&& to_json) {
  Response response;
  auto& body = response.body;
  body = "{\"items\":[";
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    if (i != 0) body += ',';
    body += to_json(page.items[i]).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  body += "],\"totalElements\":" + std::to_string(page.total) + "}";
  return response;
}

}  // namespace ternova::service::api

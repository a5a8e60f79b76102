// Values read from requests the same way by every API group: instants, paging, pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "api/context.h"
#include "store/page.h"

namespace ternova::service::api {

inline constexpr std::int64_t kMaxPageSize = 200;

// An ISO 8601 date or instant ("2024-01-30", "2024-01-29T17:00:00.000Z", "…+07:00") as UTC text.
std::optional<std::string> normalize_instant(const std::string& text);
// The same texts as Unix seconds.
std::optional<std::int64_t> unix_from_instant(const std::string& text);

// `page` (from 0, default 0) and `size` (default 10, at most kMaxPageSize); 400 when unreadable.
std::pair<std::int64_t, std::int64_t> paging(const Request& request);

template <typename T, typename ToJson>
Json page_json(const store::Page<T>& page, ToJson&& to_json) {
  Json items = Json::array();
  for (const auto& item : page.items) items.push_back(to_json(item));
  return {{"items", items}, {"totalElements", page.total}};
}

}  // namespace ternova::service::api

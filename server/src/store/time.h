// Instants are stored and sent as ISO 8601 UTC texts with second precision
// ("2026-01-31T08:00:00Z"), which also sort correctly as plain text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ternova::service::store {

std::string iso_from_unix(std::int64_t seconds);
// Unix seconds of an ISO 8601 date or instant as clients send them ("2026-01-30",
// "2026-01-29T17:00:00.000Z", "…T08:00+07:00"; no zone means UTC); nullopt when unreadable.
std::optional<std::int64_t> unix_from_iso(std::string_view text);
inline std::string iso_now() {
  return iso_from_unix(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}

}  // namespace ternova::service::store

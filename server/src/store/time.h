// Instants are stored and sent as ISO 8601 UTC texts with second precision
// ("2026-01-31T08:00:00Z"), which also sort correctly as plain text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ternova::service::store {

std::string iso_from_unix(std::int64_t seconds);
inline std::string iso_now() {
  return iso_from_unix(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}

}  // namespace ternova::service::store

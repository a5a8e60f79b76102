// Instants are stored and sent as ISO 8601 UTC texts with second precision
// ("2026-01-31T08:00:00Z"), which also sort correctly as plain text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ternova::service::store {

inline constexpr int kMinYear = 1900;
inline constexpr int kMaxYear = 2100;

std::string iso_from_unix(std::int64_t seconds);
inline std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
inline std::string iso_now() { return iso_from_unix(unix_now()); }

// Unix seconds of an ISO 8601 date ("2024-01-30", taken as UTC midnight) or instant
// ("2024-01-29T17:00", "…:00.000Z", "…+07:00"; no offset means UTC). Nothing for any other
// text, an impossible date or time, a year outside kMinYear..kMaxYear or an offset beyond ±14:00,
// so what is stored is always a real instant in the store's own form.
std::optional<std::int64_t> parse_iso_instant(std::string_view text);
// The same instant as the store writes it ("2024-01-29T17:00:00Z").
std::optional<std::string> normalize_iso_instant(std::string_view text);

}  // namespace ternova::service::store

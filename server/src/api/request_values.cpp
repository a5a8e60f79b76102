/*
 * Turns request text into checked numbers and instants. An instant passes a strict pattern, then
 * calendar and clock limits, then a day count that yields Unix seconds in UTC; normalize_instant
 * formats that result as the store's text. An unreadable instant comes back as nullopt for the
 * caller to handle, while an unreadable paging value throws a 400.
 */
#include "api/request_values.h"

#include <regex>

#include "store/time.h"

namespace ternova::service::api {

namespace {

// Days since 1970-01-01, counted in years that begin in March so that the leap day comes last. For
// 1970-01-01 itself y becomes 1969, doy is 306 and the result is 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> unix_from_instant(const std::string& text) {
  static const std::regex pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?(Z|([+-])(\d{2}):(\d{2}))?)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  // A group that did not match counts as 0, so a date alone means midnight UTC.
  auto num = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
  int year = num(1), month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
  // February allows 29 here; the leap test below refuses it in other years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::int64_t seconds =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second;
  if (m[8].matched) {
    std::int64_t offset = num(9) * 3600 + num(10) * 60;
    // Local time minus its offset is UTC: 00:00+07:00 becomes 17:00 of the day before.
    seconds -= m[8].str() == "+" ? offset : -offset;
  }
  return seconds;
}

std::optional<std::string> normalize_instant(const std::string& text) {
  auto seconds = unix_from_instant(text);
  if (!seconds) return std::nullopt;
  return store::iso_from_unix(*seconds);
}

namespace {

std::int64_t query_integer(const Request& r, const char* key, std::int64_t fallback,
                           std::int64_t min) {
  auto it = r.query.find(key);
  if (it == r.query.end() || it->second.empty()) return fallback;
  // Nine digits at most, so stoll cannot overflow.
  static const std::regex digits(R"(^-?\d{1,9}$)");
  if (!std::regex_match(it->second, digits) || std::stoll(it->second) < min) {
    throw ApiError(400, "Tham số phân trang không hợp lệ.");
  }
  return std::stoll(it->second);
}

}  // namespace

std::pair<std::int64_t, std::int64_t> paging(const Request& r) {
  auto page = query_integer(r, "page", 0, 0);
  // Too large a size is cut and not refused: 500 gives 200, while 0 throws.
  auto size = std::min(query_integer(r, "size", 10, 1), kMaxPageSize);
  return {page, size};
}

}  // namespace ternova::service::api

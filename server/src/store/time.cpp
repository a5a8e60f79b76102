/*
 * Converts between Unix seconds and the ISO 8601 UTC texts the store keeps. Parsing matches the
 * shape with a regex, checks the ranges by hand, counts days with integer arithmetic and then
 * takes off the offset, so the machine's time zone plays no part. Normalizing is parsing followed
 * by formatting, which drops fractions of a second.
 */
#include "store/time.h"

#include <ctime>
#include <regex>

namespace ternova::service::store {

namespace {

// Days since 1970-01-01. The year is taken to start in March, so a leap day falls at its end:
// 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, and the result is 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string iso_from_unix(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

std::optional<std::int64_t> parse_iso_instant(std::string_view text) {
  static const std::regex pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|([+-])(\d{2}):?(\d{2}))?)?$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, pattern)) return std::nullopt;
  // An optional group that did not match counts as 0, so a bare date means midnight.
  auto num = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
  int year = num(1), month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] || (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  std::int64_t seconds =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second;
  if (m[8].matched) {
    int offset_hours = num(9), offset_minutes = num(10);
    if (offset_minutes > 59 || offset_hours * 60 + offset_minutes > 14 * 60) return std::nullopt;
    std::int64_t offset = offset_hours * 3600 + offset_minutes * 60;
    // Clocks ahead of UTC show a later time: 00:30+07:00 is 17:30Z the day before.
    seconds -= m[8].str() == "+" ? offset : -offset;
  }
  return seconds;
}

std::optional<std::string> normalize_iso_instant(std::string_view text) {
  auto seconds = parse_iso_instant(text);
  if (!seconds) return std::nullopt;
  return iso_from_unix(*seconds);
}

}  // namespace ternova::service::store

// Shared by the API groups: the owner-only rule, the caps of fields and the contact rules.
#pragma once

#include <array>
#include <regex>
#include <string>
#include <string_view>

#include "api/context.h"
#include "text.h"

namespace ternova::service::api {

using text::lower;
using text::trimmed;
using text::utf8_length;

inline constexpr const char* kOwnerRole = "OWNER";

// Length caps of every free-text field, in characters. Each keeps a field within what a person
// writes there, and keeps lists that show the field small.
inline constexpr std::size_t kMaxNameLength = 100;   // people's and pets' names
inline constexpr std::size_t kMaxLabelLength = 100;  // species, breed
inline constexpr std::size_t kMaxClinicNameLength = 200;
inline constexpr std::size_t kMaxServiceNameLength = 150;
inline constexpr std::size_t kMaxProfileLineLength = 300;   // address, province, tax code…
inline constexpr std::size_t kMaxListTextLength = 1000;     // allergies
inline constexpr std::size_t kMaxDescriptionLength = 1000;  // service descriptions
inline constexpr std::size_t kMaxNoteLength = 5000;         // staff notes on a customer
inline constexpr std::size_t kMaxSearchLength = 100;

// Money caps, in đồng, far above anything a clinic charges or buys, chosen so that every figure
// made of them stays exact. With quantities up to store::kMaxQuantityUnits, a line's amount in
// thousandths of a đồng (as stock costs are kept) fits in 64 bits many times over; a booking
// bills at most 20 services and one adjustment, about 2·10^10; and a report's six months stay
// below 2^53, exact in the portal's numbers too, until a clinic completes hundreds of thousands
// of visits at the highest prices or receives that many batches of the highest value.
inline constexpr std::int64_t kMaxUnitPrice = 1'000'000'000;    // a service, a unit of stock
inline constexpr std::int64_t kMaxLineAmount = 10'000'000'000;  // quantity × unit price of one line

// "1.000.000.000đ": a cap as the message refusing it writes it.
inline std::string money_text(std::int64_t dong) { return text::grouped_digits(dong) + "đ"; }

// Everybody in the clinic may read; changes to the clinic itself are the owner's.
inline void require_owner(const ClinicScope& scope) {
  if (scope.staff_role != kOwnerRole) {
    throw ApiError(403, "Chỉ chủ phòng khám mới có thể thực hiện thao tác này.");
  }
}

inline constexpr std::array<std::string_view, 4> kStaffRoles{"OWNER", "VET", "RECEPTIONIST", "STAFF"};

// Refuses a query text longer than `max` characters, naming the field by its label (bodies are
// read through api/body.h).
inline void check_length(std::string_view text, std::string_view label, std::size_t max) {
  if (utf8_length(text) > max) {
    throw ApiError(400,
                   std::string(label) + " quá dài (tối đa " + std::to_string(max) + " ký tự).");
  }
}

// Control characters other than newline and tab: invisible in lists and able to break the
// screens and files a text is copied into.
inline bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// The contact rules the portal applies to e-mail addresses and phone numbers (trimmed text).
inline bool valid_email(const std::string& email) {
  static const std::regex pattern(
      R"(^(?!\.)(?!.*\.\.)([A-Za-z0-9_'+\-\.]*)[A-Za-z0-9_+-]@([A-Za-z0-9][A-Za-z0-9\-]*\.)+[A-Za-z]{2,}$)");
  return email.size() <= 254 && std::regex_match(email, pattern);
}

inline bool valid_phone(const std::string& phone) {
  static const std::regex pattern(R"(^[+]?[0-9\s-]{8,20}$)");
  return std::regex_match(phone, pattern);
}

}  // namespace ternova::service::api

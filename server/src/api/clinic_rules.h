// Shared by the API groups: the owner-only rule and the checks of body members.
#pragma once

#include <regex>

#include "api/context.h"
#include "text.h"

namespace ternova::service::api {

using text::lower;
using text::trimmed;
using text::utf8_length;

inline constexpr const char* kOwnerRole = "OWNER";

// Everybody in the clinic may read; changes to the clinic itself are the owner's.
inline void require_owner(const ClinicScope& scope) {
  if (scope.staff_role != kOwnerRole) {
    throw ApiError(403, "Chỉ chủ phòng khám mới có thể thực hiện thao tác này.");
  }
}

inline bool known_staff_role(const std::string& role) {
  return role == "OWNER" || role == "VET" || role == "RECEPTIONIST" || role == "STAFF";
}

using http::bool_member;
using http::text_member;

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

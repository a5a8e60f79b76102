// Shared by the API groups: the owner-only rule and the checks of body members.
#pragma once

#include <algorithm>
#include <cctype>
#include <regex>

#include "api/context.h"

namespace ternova::service::api {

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

inline std::string trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// ASCII case folding, enough for comparing e-mail addresses.
inline std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Characters, not bytes, so Vietnamese names are measured as people count them.
inline std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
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

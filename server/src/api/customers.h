// Contact rules shared by the customer register and the clinic's own profile.
#pragma once

#include <string_view>

namespace ternova::service::api {

// An optional "+" and then 8 to 20 digits, blanks or hyphens (the text is trimmed first).
bool is_valid_phone(std::string_view phone);
// Latin local part without a leading dot or two dots in a row, then a dotted domain ending in
// at least two letters.
bool is_valid_email(std::string_view email);

}  // namespace ternova::service::api

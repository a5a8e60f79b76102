// Text helpers every part of the service shares: ASCII trimming and case folding for protocol
// text and e-mail addresses, and UTF-8 aware measuring and folding for what people type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ternova::service::text {

// Without leading and trailing ASCII white space (space, tab, line breaks, form feed).
std::string_view trim(std::string_view text);
// The same as a text of its own, for values kept beyond the text they came from.
std::string trimmed(std::string_view text);

// ASCII letters in lower case; other bytes, UTF-8 sequences included, stay as they are. Enough
// for header names, media types and e-mail addresses.
std::string lower(std::string_view text);

// Characters, not bytes, so Vietnamese names are measured as people count them.
std::size_t utf8_length(std::string_view text);

// Lower case without Vietnamese tone and vowel marks, đ read as d: text as a reader searches it.
std::string fold_search_text(std::string_view text);

// A whole number the Vietnamese way, thousands grouped by dots: "1.250.000", "-50.000".
std::string grouped_digits(std::int64_t number);

}  // namespace ternova::service::text

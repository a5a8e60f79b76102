/*
 * Implements the service's text helpers without any locale, so results do not depend on the
 * machine's settings. Trimming and lower-casing look at ASCII bytes alone and leave UTF-8
 * sequences whole. Search folding decodes one code point at a time, drops or replaces marked
 * letters through a table of base letters, and encodes the result again.
 */
#include "text.h"

namespace ternova::service::text {

namespace {

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Base letter of a precomposed Latin letter with Vietnamese marks, or 0 when it has none.
char32_t base_letter(char32_t c) {
  // U+1EA0..U+1EF9 holds every letter with a tone mark, in runs by base vowel.
  if (c >= 0x1EA0 && c <= 0x1EF9) {
    // Each bound is the last code point of its vowel's run, so the tests must stay in ascending
    // order: U+1EBF is past 0x1EB7 but within 0x1EC7 and gives e. Both cases yield the small
    // letter.
    if (c <= 0x1EB7) return 'a';
    if (c <= 0x1EC7) return 'e';
    if (c <= 0x1ECB) return 'i';
    if (c <= 0x1EE3) return 'o';
    if (c <= 0x1EF1) return 'u';
    return 'y';
  }
  if (c >= 0xC0 && c <= 0xFF) {
    // U+00C0..U+00FF; '-' marks the letters and signs without a plain base letter.
    static constexpr std::string_view kLatin1 =
        "aaaaaa-ceeeeiiii-nooooo-ouuuuy--aaaaaa-ceeeeiiii-nooooo-ouuuuy-y";
    // U+00E9 has index 41, which holds e.
    char base = kLatin1[c - 0xC0];
    return base == '-' ? 0 : static_cast<char32_t>(base);
  }
  switch (c) {
    case 0x102:
    case 0x103:
      return 'a';
    case 0x128:
    case 0x129:
      return 'i';
    case 0x168:
    case 0x169:
      return 'u';
    case 0x1A0:
    case 0x1A1:
      return 'o';
    case 0x1AF:
    case 0x1B0:
      return 'u';
    default:
      return 0;
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string trimmed(std::string_view text) { return std::string(trim(text)); }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted: "Bơ" is three bytes but counts
  // as 2.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string fold_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; a byte that cannot start one is taken
    // alone.
    int length = byte < 0x80           ? 1
                 : (byte >> 5) == 0x6  ? 2
                 : (byte >> 4) == 0xE  ? 3
                 : (byte >> 3) == 0x1E ? 4
                                       : 1;
    // A sequence cut off by the end of the text is read byte by byte, so nothing past the end is
    // touched.
    if (i + length > text.size()) length = 1;
    // The mask strips the length bits from the lead byte: for C4 90, C4 & 1F is 4, and adding the
    // six bits of 90 gives 0x110.
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (c >= 0x300 && c <= 0x36F) continue;  // combining marks of decomposed input
    if (c == 0x110 || c == 0x111) c = 'd';   // Đ, đ: a letter of its own, read as d
    if (char32_t base = base_letter(c)) c = base;
    if (c < 0x80) c = static_cast<char32_t>(ascii_lower(static_cast<char>(c)));
    append_utf8(out, c);
  }
  return out;
}

std::string grouped_digits(std::int64_t number) {
  // Through the unsigned magnitude, so the most negative number has one too.
  auto magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  auto digits = std::to_string(magnitude);
  std::string out = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes where a multiple of three digits is left: 1250000 gets one with 6 left and one
    // with 3 left, giving 1.250.000.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace ternova::service::text

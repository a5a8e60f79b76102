/*
 * Converts text between the forms used in URLs, form data and HTML pages. The encoders work byte
 * by byte and share no state. For incoming data, redirect_query() checks a request target strictly
 * and returns its query still encoded, in the form decode_form() takes. decode_form() is lenient:
 * it splits first, then decodes, then repairs the UTF-8 of names and values.
 */
#include "oauth/encoding.h"

#include <array>
#include <cstdint>

namespace ternova::shell::oauth {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Gives -1 for anything but a hex digit, so one call serves as both test and conversion: 'b' is
// 11, 'g' is -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A malformed escape is kept as it stands: "%41+b" becomes "A b", while "%4" stays "%4". The
// result may hold bytes that are not valid UTF-8.
std::string percent_decode_form(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // For "%41" the bounds test is 0 + 2 < 3, and the byte is 4 * 16 + 1 = 65, "A".
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not valid.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Range allowed for the second byte; some lead bytes narrow it below. Later bytes may span 0x80
  // to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text counts as invalid.
  if (i + length > bytes.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string url_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Plain char may be signed; a negative value would give a wrong index in the shift below. Byte
    // 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0x0F]);
    }
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds 4n/3 up: 32 bytes need (128 + 2) / 3 = 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "abc" is 0x616263, giving 24, 22, 9,
    // 35 and so "YWJj".
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(kAlphabet[(group >> 6) & 0x3F]);
    out.push_back(kAlphabet[group & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  // Leftover bytes are filled with zero bits to the next multiple of six: "a" gives two
  // characters, "YQ", and "ab" gives three, "YWI".
  if (rest == 1) {
    const std::uint32_t group = at(i) << 16;
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
  } else if (rest == 2) {
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(kAlphabet[(group >> 6) & 0x3F]);
  }
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = utf8_sequence_length(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so that a valid character after a broken lead byte survives: E2 41
      // becomes U+FFFD and "A".
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::map<std::string, std::string> decode_form(std::string_view query) {
  std::map<std::string, std::string> fields;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // Without another "&" the pair is the whole rest, and the emptied query ends the loop.
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    // Only the first "=" separates: "a=b=c" gives "b=c" for a, and a bare "a" gets an empty value.
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
    // Decoding comes after the split, so "%26" or "%3D" inside a value cannot act as a separator.
    fields.insert_or_assign(to_valid_utf8(percent_decode_form(name)),
                            to_valid_utf8(percent_decode_form(value)));
  }
  return fields;
}

Result<std::string> redirect_query(std::string_view request_target) {
  // The empty test comes first because front() on an empty view is undefined.
  if (request_target.empty() || (request_target.front() != '/' && request_target.front() != '?')) {
    return Failure{"URL chuyển hướng không hợp lệ: đường dẫn phải bắt đầu bằng \"/\"."};
  }
  for (std::size_t i = 0; i < request_target.size(); ++i) {
    const auto c = static_cast<unsigned char>(request_target[i]);
    if (c <= 0x20 || c >= 0x7F) {
      return Failure{"URL chuyển hướng không hợp lệ: ký tự không được phép ở vị trí " +
                     std::to_string(i + 1) + "."};
    }
    // Stricter than percent_decode_form(): "/?a=%4" fails with position 5, counted from 1.
    if (c == '%' && (i + 2 >= request_target.size() || hex_value(request_target[i + 1]) < 0 ||
                     hex_value(request_target[i + 2]) < 0)) {
      return Failure{"URL chuyển hướng không hợp lệ: mã thoát \"%\" sai ở vị trí " +
                     std::to_string(i + 1) + "."};
    }
  }
  // The fragment goes first, so a "?" behind "#" does not start a query: "/a#b?c" has none.
  const std::size_t fragment = request_target.find('#');
  const std::string_view before_fragment = request_target.substr(0, fragment);
  const std::size_t question = before_fragment.find('?');
  // A missing query is a success with an empty string, not a failure.
  if (question == std::string_view::npos) return std::string{};
  return std::string(before_fragment.substr(question + 1));
}

}  // namespace ternova::shell::oauth

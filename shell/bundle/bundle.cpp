/*
 * Answers a request path from a sorted table of Brotli-compressed files. lookup drives the work:
 * resolve turns the path into a key and tries several spellings through Table::find, decompress
 * restores the bytes, and content_type names their type from the bytes or the key. The table is
 * only read, and an Asset owns copies of all it returns. A path that matches no file falls back to
 * the start page, so an empty result means that page is absent or a stream is damaged.
 */
#include "bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace ternova::shell::bundle {

namespace {

// Returns -1 for a character that is not a hex digit, which percent_decode uses to leave the
// escape as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the "%"; incomplete or malformed escapes are copied unchanged, so
    // "a%20b" gives "a b" and "100%" stays. Decoding happens once: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Invalid UTF-8 is replaced subpart by subpart with U+FFFD, so a decoded key never carries
// bytes that no stored (UTF-8) key could match by accident.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  while (i < bytes.size()) {
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // need counts the continuation bytes; low and high bound the first of them. The narrower
    // bounds refuse overlong forms (after E0 and F0), surrogates (after ED) and values above
    // U+10FFFF (after F4).
    std::size_t need = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Stray continuation bytes, C0 and C1, which could only begin overlong forms, and F5 to FF
      // can start no character; each is replaced alone.
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    bool valid = true;
    for (std::size_t k = 0; k < need; ++k) {
      if (i + taken >= bytes.size()) {
        valid = false;
        break;
      }
      const std::uint8_t next = byte(i + taken);
      const std::uint8_t lo = k == 0 ? low : 0x80;
      const std::uint8_t hi = k == 0 ? high : 0xBF;
      if (next < lo || next > hi) {
        // The offending byte is not taken, since it may begin the next character. In E2 82 41 the
        // first two bytes become one U+FFFD and the "A" survives.
        valid = false;
        break;
      }
      ++taken;
    }
    if (valid) {
      out.append(bytes.substr(i, taken));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  // Also keeps the start iterator below from lying before the beginning of text.
  if (suffix.size() > text.size()) return false;
  return std::equal(suffix.begin(), suffix.end(),
                    text.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
                      // The cast matters: tolower is undefined for negative char values, which
                      // bytes above 0x7F can be.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

std::optional<std::string_view> type_by_signature(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1A\n"sv)) return "image/png";
  // The sv suffix keeps the zero bytes. As a plain C string this signature would be empty and
  // match every file.
  if (bytes.starts_with("\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (bytes.starts_with("wOFF"sv) || bytes.starts_with("wOF2"sv)) return "application/font-woff";
  std::string_view rest = bytes;
  // A byte order mark and leading white space are skipped only for the HTML check; the binary
  // signatures above must stand at the very start. Input with nothing else in it has no type here.
  if (rest.starts_with("\xEF\xBB\xBF"sv)) rest.remove_prefix(3);
  const auto first = rest.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(first);
  if (starts_with_ci(rest, "<!doctype html") || starts_with_ci(rest, "<html")) return "text/html";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
  // Takes what follows the last dot of the whole path, so "/app.min.JS" gives "js", while
  // "/v1.2/app" gives "2/app", which matches nothing and falls back to octet-stream.
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string extension;
  for (const char c : path.substr(dot + 1)) {
    extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"html", "text/html"},
      {"json", "application/json"},
      {"txt", "text/plain"},
      {"ico", "image/vnd.microsoft.icon"},
      {"svg", "image/svg+xml"},
      {"csv", "text/csv"},
      {"bin", "application/octet-stream"},
  }};
  for (const auto& [name, type] : kTypes) {
    if (name == extension) return type;
  }
  return "application/octet-stream";
}

// The entry that answers a request path (without query), or nothing.
const Entry* resolve(const Table& table, std::string_view request_path) {
  std::string_view path = request_path;
  // Drops one trailing slash before decoding, so an encoded "%2F" at the end stays part of the
  // name.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    // Together with the slash added below, this gives the key exactly one added slash: "app.js"
    // and "/app.js" lead to the same entry.
    decoded.erase(0, 1);
  }
  const std::string key = "/" + decoded;
  // The first hit wins. "/pets/" tries "/pets", "/pets.html", "/pets/index.html" and then
  // "/index.html", so an unknown path, even one like "/gone.js", gets the start page.
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const Entry* entry = table.find(candidate)) return entry;
  }
  return nullptr;
}

// Nothing when the stored stream is damaged.
std::optional<std::string> decompress(const Entry& entry) {
  std::string plain(entry.plain_size, '\0');
  // Goes in as the buffer's capacity and comes out as the number of bytes written. A stream longer
  // than plain_size fails to decode, and a shorter one is caught by the comparison.
  std::size_t size = plain.size();
  const auto result = BrotliDecoderDecompress(
      entry.compressed.size(), reinterpret_cast<const std::uint8_t*>(entry.compressed.data()),
      &size, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.plain_size) return std::nullopt;
  return plain;
}

}  // namespace

// Binary search, which relies on the entries being sorted by key in byte order; an unsorted table
// would miss keys without any error. lower_bound gives the first key not less than the wanted one,
// hence the equality check. The pointer leads into the table's own storage.
const Entry* Table::find(std::string_view key) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const Entry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::string content_type(std::string_view path, std::string_view bytes) {
  // An .svg path is typed by its extension alone, whatever its bytes begin with.
  if (!ends_with_ci(path, ".svg")) {
    if (const auto type = type_by_signature(bytes)) return std::string(*type);
  }
  return std::string(type_by_extension(path));
}

std::optional<Asset> lookup(const Table& table, std::string_view request_path) {
  const Entry* entry = resolve(table, request_path);
  if (entry == nullptr) return std::nullopt;
  auto bytes = decompress(*entry);
  if (!bytes) return std::nullopt;
  // Typed by the key found, not the path requested: "/about" answered by "/about.html" is HTML.
  // This has to come before the bytes are moved into the Asset.
  std::string type = content_type(entry->key, *bytes);
  return Asset{std::string(entry->key), std::move(type), std::move(*bytes)};
}

}  // namespace ternova::shell::bundle

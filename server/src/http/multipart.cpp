/*
 * Pulls one named part out of a form body held in memory, and recognises an image by its first
 * bytes. The boundary in the content type gives the delimiter; the search then walks the body part
 * by part, reading each part's header lines for its name and taking the bytes up to the next
 * delimiter as its data. That data is returned as a view, so the body must outlive the result,
 * while the file name and declared type are copies.
 */
#include "http/multipart.h"

#include "text.h"

namespace ternova::service::http {

namespace {

using text::lower;
using text::trim;

// Value of `name=` inside a header value such as `form-data; name="file"; filename="a.png"`.
std::optional<std::string> header_parameter(std::string_view value, std::string_view name) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    // The text before the first semicolon is the header's main value, so the scan starts behind
    // it.
    auto semi = value.find(';', pos);
    if (semi == std::string_view::npos) return std::nullopt;
    pos = semi + 1;
    auto rest = trim(value.substr(pos));
    auto eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // Only the parameter's own name is lowered, so `name` must be passed in lower case. `pos` is
    // already past the semicolon, so the next round looks for a later one.
    if (lower(trim(rest.substr(0, eq))) != name) continue;
    auto raw = trim(rest.substr(eq + 1));
    if (!raw.empty() && raw.front() == '"') {
      std::string out;
      for (std::size_t i = 1; i < raw.size(); ++i) {
        // A backslash makes the next character literal: "a\"b" in quotes gives a"b, and the inner
        // quote does not end the value.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
          out += raw[++i];
        } else if (raw[i] == '"') {
          return out;
        } else {
          out += raw[i];
        }
      }
      // A quoted value without its closing quote counts as absent.
      return std::nullopt;
    }
    auto end = raw.find(';');
    return std::string(trim(raw.substr(0, end)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<FormFile> find_form_file(std::string_view content_type, std::string_view body,
                                       std::string_view field) {
  if (lower(trim(content_type.substr(0, content_type.find(';')))) != "multipart/form-data") {
    return std::nullopt;
  }
  auto boundary = header_parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  // The line break before a delimiter belongs to the delimiter, so it is kept out of the part's
  // data.
  const std::string separator = "\r\n" + delimiter;

  auto pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delimiter.size();
  for (;;) {
    if (body.substr(pos, 2) == "--") return std::nullopt;  // closing delimiter, field not found
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    auto headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos) return std::nullopt;
    auto headers = body.substr(pos, headers_end - pos);
    auto data_start = headers_end + 4;
    auto data_end = body.find(separator, data_start);
    if (data_end == std::string_view::npos) return std::nullopt;

    std::optional<std::string> name, filename;
    std::string part_type;
    std::size_t line_start = 0;
    // The last line has no line break: its end is set to the size, and adding 2 then ends the
    // loop.
    while (line_start <= headers.size()) {
      auto line_end = headers.find("\r\n", line_start);
      if (line_end == std::string_view::npos) line_end = headers.size();
      auto line = headers.substr(line_start, line_end - line_start);
      auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        auto key = lower(trim(line.substr(0, colon)));
        auto value = trim(line.substr(colon + 1));
        if (key == "content-disposition") {
          name = header_parameter(value, "name");
          filename = header_parameter(value, "filename");
        } else if (key == "content-type") {
          part_type = std::string(value);
        }
      }
      line_start = line_end + 2;
    }
    // The first part with the wanted name wins; without a filename it still counts, with an empty
    // one.
    if (name && *name == field) {
      return FormFile{filename.value_or(""), part_type, body.substr(data_start, data_end - data_start)};
    }
    // Leaves `pos` right behind a delimiter, which is where the loop expects it.
    pos = data_end + separator.size();
  }
}

std::optional<SniffedType> sniff_image(std::string_view data) {
  auto starts = [&](std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; };
  if (starts("\x89PNG\r\n\x1a\n")) return SniffedType{"image/png", "png"};
  if (starts("\xFF\xD8\xFF")) return SniffedType{"image/jpeg", "jpg"};
  if (starts("GIF87a") || starts("GIF89a")) return SniffedType{"image/gif", "gif"};
  // Bytes 4 to 7 hold a size and are skipped. The length check comes first because substr(8)
  // throws on data shorter than 8 bytes.
  if (data.size() >= 12 && starts("RIFF") && data.substr(8, 4) == "WEBP") {
    return SniffedType{"image/webp", "webp"};
  }
  return std::nullopt;
}

}  // namespace ternova::service::http

// multipart/form-data reading, and recognising an uploaded file's type by its leading bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ternova::service::http {

struct FormFile {
  std::string filename;
  std::string content_type;  // as the client declared it; not trusted
  std::string_view data;     // points into the request body
};

// The part named `field` of a multipart/form-data body; nullopt when the content type is not
// multipart with a boundary, the body is malformed, or no such part exists.
std::optional<FormFile> find_form_file(std::string_view content_type, std::string_view body,
                                       std::string_view field = "file");

struct SniffedType {
  const char* mime;
  const char* extension;
};
// PNG, JPEG, GIF or WebP by signature; nullopt for anything else.
std::optional<SniffedType> sniff_image(std::string_view data);

}  // namespace ternova::service::http

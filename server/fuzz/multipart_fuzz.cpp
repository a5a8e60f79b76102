// libFuzzer entry: the first line of the input is the Content-Type, the rest the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  auto content_type = input.substr(0, newline);
  auto body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  if (auto file = ternova::service::http::find_form_file(content_type, body)) {
    // The part must lie inside the body it was read from.
    if (file->data.data() < body.data() || file->data.data() + file->data.size() > body.data() + body.size()) {
      __builtin_trap();
    }
    ternova::service::http::sniff_image(file->data);
  }
  return 0;
}

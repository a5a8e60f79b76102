/*
 * Hands a URI to GIO's default handler and turns a GError into text.
 */
#include "oauth/browser_launcher.h"

#include <gio/gio.h>

#include <memory>

namespace ternova::shell::oauth {
namespace {

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

std::optional<std::string> open_in_default_browser(const std::string& uri) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) return std::nullopt;
  // The caller owns the GError, so it is freed once its message is copied.
  const std::unique_ptr<GError, ErrorDeleter> error(raw_error);
  if (!error) return std::string("lỗi không rõ");
  return std::string(error->message);
}

}  // namespace ternova::shell::oauth

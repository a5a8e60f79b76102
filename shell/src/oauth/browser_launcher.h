#pragma once

#include <optional>
#include <string>

namespace ternova::shell::oauth {

/// Opens `uri` with the desktop's default web browser. Nothing when the browser was
/// started, otherwise the launcher's error text.
std::optional<std::string> open_in_default_browser(const std::string& uri);

}  // namespace ternova::shell::oauth

#pragma once

// What the shell is, fixed at build time: identity, windows, start page, commands.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bundle.h"
#include "command_registry.h"
#include "host/host.h"

namespace ternova::shell {

inline constexpr std::string_view kProductName = "Ternova";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "app.ternova.portal";
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";

/// Settings of the one main window.
host::WindowSettings main_window_settings();

/// Settings of a window an app page opens for one of the app's own pages (a receipt, say).
host::WindowSettings page_window_settings();

/// Address of the start page: the bundle's index on the app origin, or the development server.
std::string start_url();

/// The product's commands: exactly `google_login`.
Commands application_commands();

/// Everything fixed at build time that the run needs.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  host::WindowSettings window;
  host::WindowSettings page_window;
  const bundle::Table* bundle = nullptr;
  std::string start_url;
  /// Application commands the app's pages may call.
  std::set<std::string, std::less<>> permitted_commands;
};

/// Builds the context; an error text when the embedded parts are unusable.
std::optional<AppContext> build_context(std::string& error);

}  // namespace ternova::shell

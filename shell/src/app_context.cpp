/*
 * Assembles the build-time description of the application that a run starts from. build_context()
 * copies the identity constants, takes the window settings and the start address from the helpers
 * here, and points at the embedded bundle's table without owning it. A development-server build
 * changes the start address and leaves out the bundle check.
 */
#include "app_context.h"

#include <array>
#include <cstdint>

#include "google_oauth.h"

namespace ternova::shell {

// Defined in the generated icon source, so both sizes must agree: 32 * 32 pixels of 4 bytes make
// 4096.
extern const std::array<std::uint8_t, 32 * 32 * 4> kWindowIconRgba;

host::WindowSettings main_window_settings() {
  host::WindowSettings settings;
  settings.label = "main";
  settings.title = std::string(kProductName);
  settings.inner_size = {1280, 800};
  settings.min_inner_size = {1024, 640};
  settings.resizable = true;
  settings.decorations = true;
  settings.visible = true;
  settings.focused = true;
  settings.shell_takes_file_drops = true;
  settings.icon = {32, 32, kWindowIconRgba};
  return settings;
}

host::WindowSettings page_window_settings() {
  // Later changes to the main window, such as its icon, reach page windows too unless overridden
  // below.
  host::WindowSettings settings = main_window_settings();
  settings.label = "page";
  settings.inner_size = {960, 800};
  settings.min_inner_size = {480, 400};
  return settings;
}

std::string start_url() {
#ifdef TERNOVA_DEV_SERVER
  return "http://localhost:3002/";
#else
  return std::string(kAppScheme) + "://" + std::string(kAppHost) + "/index.html";
#endif
}

Commands application_commands() {
  return {{"google_login", [] {
             LoginOutcome outcome = google_login();
             return CommandOutcome{outcome.ok, std::move(outcome.text)};
           }}};
}

std::optional<AppContext> build_context([[maybe_unused]] std::string& error) {
  AppContext context;
  context.product_name = std::string(kProductName);
  context.version = std::string(kVersion);
  context.identifier = std::string(kIdentifier);
  context.window = main_window_settings();
  context.page_window = page_window_settings();
  context.bundle = &bundle::embedded();
  context.start_url = start_url();
  context.permitted_commands = {"google_login"};
#ifndef TERNOVA_DEV_SERVER
  // The path has to match the end of start_url(), or the check would cover a different page.
  if (context.bundle->find("/index.html") == nullptr) {
    error = "the embedded bundle has no start page /index.html";
    return std::nullopt;
  }
#endif
  return context;
}

}  // namespace ternova::shell

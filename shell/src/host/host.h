#pragma once

// The web-view host interface: what the shell needs from a platform's windows and web views.
// One backend per platform (webkitgtk.cpp here); the shell's start-up code sees only this.
// The bridge protocol between page and shell is shared by every backend (../bridge.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ternova::shell::host {

struct Size {
  int width = 0;
  int height = 0;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;
};

struct WindowSettings {
  std::string label;
  std::string title;
  Size inner_size;
  Size min_inner_size;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  // Files dragged in from outside are taken by the shell and never reach the page.
  bool shell_takes_file_drops = true;
  RgbaImage icon;
};

/// Answer of the app origin for one request.
struct SchemeReply {
  int status = 200;
  std::string content_type;
  std::string body;
};

/// Settles one page promise. Callable from any thread; only the first call counts.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string text) = 0;
  virtual void reject(std::string text) = 0;
};

/// One call of `desktopBridge.invoke` that passed the bridge's checks.
struct Invocation {
  std::string command;
  std::string args_json;
  std::shared_ptr<Reply> reply;
};

/// A running shell window, for the shell's own hooks (tests and benchmarks observe through it).
class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual std::string title() const = 0;
  [[nodiscard]] virtual Size inner_size() const = 0;
  [[nodiscard]] virtual Size min_inner_size() const = 0;
  /// Runs a script in the page; `done` gets the result as JSON text, or nothing on failure.
  virtual void evaluate(const std::string& script,
                        std::function<void(std::optional<std::string>)> done) = 0;
  virtual void close() = 0;
};

struct HostSettings {
  /// Application identity: the identifier names the program to the desktop (window class),
  /// name and version are added to the web view's user agent.
  std::string app_identifier;
  std::string app_name;
  std::string app_version;
  /// Scheme and host of the app origin, e.g. "app" and "localhost".
  std::string app_scheme;
  std::string app_host;
  /// First page; its origin is the one the bridge trusts, and the only one that may show
  /// desktop notifications (Web Notifications, without asking): they go to the desktop's
  /// notification service, and a click on one brings the window that showed it to the front.
  std::string start_url;
  /// The main window: closing it ends the run.
  WindowSettings window;
  /// A page of the trusted origin asking for a new window (window.open, a link with a target)
  /// gets one of these: same profile and bridge rules, its title follows the page's title, the
  /// page can print from it, and it closes on its own (also by the page's window.close()).
  /// Pages of other origins asked for in a new window go to open_external instead.
  WindowSettings page_window;
  /// Persistent web-view profile (local storage, cookies, caches).
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  /// Answers requests of the app origin; called on the window thread with the URL path.
  std::function<SchemeReply(std::string_view path)> serve;
  /// Receives bridge calls on the window thread; must not block.
  std::function<void(Invocation)> invoke;
  /// Called on the window thread each time an app-origin document in the top frame of any
  /// shell window has been parsed and its scripts have run (DOMContentLoaded).
  std::function<void(Window&)> on_page_ready;
  /// Opens a web address outside the shell; the system's default browser when empty.
  std::function<void(const std::string& uri)> open_external;
};

/// Creates the main window and web view and runs the event loop until that window is closed;
/// page windows still open then are closed with it.
/// Returns the error text when the window or the web view cannot be created.
std::optional<std::string> run(const HostSettings& settings);

/// Notice shown when the platform's web-view runtime is missing.
std::string_view runtime_missing_notice();

}  // namespace ternova::shell::host

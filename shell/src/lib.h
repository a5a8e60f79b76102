#pragma once

// Start-up of the desktop shell: identity, main window settings, command registry, run.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bundle.h"
#include "google_oauth.h"
#include "host/host.h"

namespace ternova::shell {

inline constexpr std::string_view kProductName = "Ternova";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "app.ternova.portal";
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";

/// Settings of the one main window.
host::WindowSettings main_window_settings();

/// Address of the start page: the bundle's index on the app origin, or the development server.
std::string start_url();

/// A fixed set of threads for work that may block; the window thread never waits for it.
/// Threads still busy when the pool goes away are left to finish on their own, so closing
/// the window never waits for a sign-in in progress.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> threads_;
};

/// A command the page may call: blocking work that yields a text or an error text.
using Command = std::function<LoginOutcome()>;

/// Maps command names to their work and runs it on the pool.
class CommandRegistry {
 public:
  CommandRegistry(std::map<std::string, Command, std::less<>> commands, WorkerPool& pool);

  /// Called on the window thread; returns at once. Unknown commands are refused without work.
  void dispatch(host::Invocation call) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
  WorkerPool& pool_;
};

/// The product's commands: exactly `google_login`.
std::map<std::string, Command, std::less<>> application_commands();

/// Text the page gets for a command the shell does not know.
std::string unknown_command_text(std::string_view command);
/// Text the page gets when a command's work ends abnormally.
std::string task_failure_text(std::string_view command, std::string_view reason);

/// Everything fixed at build time that the run needs.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  host::WindowSettings window;
  const bundle::Table* bundle = nullptr;
  std::string start_url;
  /// Application commands the main window may call.
  std::set<std::string, std::less<>> permitted_commands;
};

/// Builds the context; an error text when the embedded parts are unusable.
std::optional<AppContext> build_context(std::string& error);

/// Hooks for test harnesses and benchmarks; the product runs with the defaults.
struct RunOptions {
  /// Root of the per-user data folder; the user's data dir when empty.
  std::filesystem::path data_root;
  /// Called each time an app-origin page in the main window has loaded: its document is
  /// parsed and its scripts have run (slow third-party scripts are not waited for).
  std::function<void(host::Window&)> on_load_finished;
};

/// How the shell configures the web-view host for a context (the benchmark reuses it).
host::HostSettings host_settings(const AppContext& context, const CommandRegistry& registry,
                                 const RunOptions& options);

/// Starts the shell and runs until the main window is closed.
int run(const RunOptions& options = {});

}  // namespace ternova::shell

#pragma once

// Start-up of the desktop shell: context, worker pool, command registry, then the host's run.

#include <filesystem>
#include <functional>

#include "app_context.h"
#include "command_registry.h"
#include "host/host.h"

namespace ternova::shell {

/// Hooks for test harnesses and benchmarks; the product runs with the defaults.
struct RunOptions {
  /// Root of the per-user data folder; the user's data dir when empty.
  std::filesystem::path data_root;
  /// Called each time an app-origin page in a shell window has loaded: its document is
  /// parsed and its scripts have run (slow third-party scripts are not waited for).
  std::function<void(host::Window&)> on_load_finished;
};

/// How the shell configures the web-view host for a context (the benchmark reuses it).
host::HostSettings host_settings(const AppContext& context, const CommandRegistry& registry,
                                 const RunOptions& options);

/// Starts the shell and runs until the main window is closed.
int run(const RunOptions& options = {});

}  // namespace ternova::shell
